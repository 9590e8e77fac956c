#!/usr/bin/env bash
# Pictures of the real plug-in window: starts the Standalone app under a virtual X server, once per
# theme, captures its window and crops the 780×240 editor out of it.
#   scripts/screenshot.sh <build dir> <output dir>
set -euo pipefail

# Runs inside the virtual display: start the app, wait for its window to be painted, capture it.
capture() {
  local app=$1 shot=$2 hover_shot=${3:-}
  "$app" >/dev/null 2>&1 &
  local pid=$! id=""
  for _ in $(seq 1 150); do
    id=$(xwininfo -root -tree | awk '/"Velmor[^"]*": \("Velmor"/ {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.2
  done
  if [ -z "$id" ]; then
    kill "$pid" 2>/dev/null || true
    echo "screenshot: the Standalone window did not appear" >&2
    return 1
  fi
  sleep 2 # a few editor timer ticks, so meters and readout are current
  local geometry width height left top
  geometry=$(xwininfo -id "$id")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  left=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  top=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  # The editor fills the window below its title bar, inside an equal border on the other sides.
  local border=$(((width - 780) / 2))
  local x=$border y=$((height - 240 - border))
  import -window "$id" -crop "780x240+$x+$y" +repage "$shot"
  if [ -n "$hover_shot" ] && command -v xdotool >/dev/null; then
    # Rest the pointer on the dry output knob, which then shows its value.
    xdotool mousemove $((left + x + 648)) $((top + y + 185))
    sleep 0.5
    import -window "$id" -crop "780x240+$x+$y" +repage "$hover_shot"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Inside the virtual display this script runs again with --capture.
if [ "${1:-}" = "--capture" ]; then
  shift
  capture "$@"
  exit
fi

build_dir=${1:-out/build}
out_dir=${2:-out/screenshots}
app="$build_dir/Velmor_artefacts/Release/Standalone/Velmor"
settings_tool="$build_dir/tools/screenshot/velmor-standalone-settings"
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

shoot() {
  local theme=$1 name=$2 hover=${3:-}
  local home
  home=$(mktemp -d)
  "$settings_tool" "$home/.config/Velmor.settings" "backgroundThemeId=$theme" delayDryOutId=120
  HOME="$home" xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$0" --capture "$app" "$out_dir/$name" ${hover:+"$out_dir/$hover"}
  rm -rf "$home"
  echo "screenshot: $out_dir/$name${hover:+ and $out_dir/$hover}"
}

shoot 1 editor-dark.png editor-dark-hover.png
shoot 0 editor-light.png

#!/usr/bin/env bash
# Pictures of the real plug-in window: starts the Standalone app under a virtual X server, once per
# theme and scale, captures its window and crops the editor out of it (780×240, or 1560×480 on a
# desktop at 200 %).
#   scripts/screenshot.sh <build dir> <output dir>
set -euo pipefail
# shellcheck source=screen-lib.sh
. "$(dirname "$0")/screen-lib.sh"

# Inside the virtual display: a HiDPI desktop at 200 % as GNOME presents one to X11 applications.
# An XSETTINGS manager (xsettingsd) publishes Gdk/WindowScalingFactor 2, the display scale JUCE reads
# first, and the root window carries the work area a window manager announces, without which JUCE
# reads no display's scale at all.
desktop_at_200_percent() {
  local conf log
  conf=$(mktemp) log=$(mktemp)
  printf 'Gdk/WindowScalingFactor 2\n' >"$conf"
  xsettingsd -c "$conf" 2>"$log" &
  if ! wait_for 60 grep -q 'Took ownership' "$log"; then
    echo "screenshot: xsettingsd did not start" >&2
    return 1
  fi
  # Set while xsettingsd holds its connection: a virtual server with no client left starts afresh.
  local size
  size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, ${size%x*}, ${size#*x}"
}

# The middle of the dry output knob in the panel's pixels, from the layout the panel places it by.
dry_knob_middle() {
  sed -n 's/.*dryOutKnob{\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)}.*/\1 \2 \3 \4/p' \
    "$(dirname "$0")/../source/editor/PanelLayout.h" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'
}

# Runs inside the virtual display: start the app, wait for its window to be painted, capture it.
capture() {
  local scale=$1 app=$2 shot=$3 hover_shot=${4:-}
  local editor_width=$((780 * scale)) editor_height=$((240 * scale))
  if [ "$scale" = 2 ]; then
    desktop_at_200_percent
  fi
  "$app" >/dev/null 2>&1 &
  local pid=$! id=""
  app_window() {
    id=$(xwininfo -root -tree | awk '/"Velmor[^"]*": \("Velmor"/ {print $1; exit}')
    [ -n "$id" ]
  }
  if ! wait_for 120 app_window; then
    kill "$pid" 2>/dev/null || true
    echo "screenshot: the Standalone window did not appear" >&2
    return 1
  fi
  local geometry width height left top
  geometry=$(xwininfo -id "$id")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  left=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  top=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  if [ "$width" -lt "$editor_width" ] || [ "$height" -lt "$editor_height" ]; then
    kill "$pid" 2>/dev/null || true
    echo "screenshot: the window is ${width}x${height}, too small for the editor at ${scale}x" >&2
    return 1
  fi
  # The editor fills the window below its title bar, inside an equal border on the other sides.
  local border=$(((width - editor_width) / 2))
  local x=$((left + border)) y=$((top + height - editor_height - border))
  local area="${editor_width}x${editor_height}+$x+$y"
  # Drawn (not flat) and holding still: the first timer ticks have set the meters and readout.
  if ! capture_still "$area" "$shot" 0.05; then
    kill "$pid" 2>/dev/null || true
    echo "screenshot: the editor was not drawn within 60 s" >&2
    return 1
  fi
  if [ -n "$hover_shot" ] && command -v xdotool >/dev/null; then
    # Rest the pointer on the dry output knob, which then shows its value.
    local knob
    read -r -a knob < <(dry_knob_middle)
    xdotool mousemove $((x + knob[0] * scale)) $((y + knob[1] * scale))
    shows_value() {
      import -window root -crop "$area" +repage "$hover_shot" 2>/dev/null &&
        [ "$(compare -metric AE "$hover_shot" "$shot" null: 2>&1)" != 0 ]
    }
    if ! wait_for 30 shows_value || ! capture_still "$area" "$hover_shot" 0.05; then
      echo "screenshot: the knob under the pointer did not show its value" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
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
  local scale=$1 theme=$2 name=$3 hover=${4:-}
  local home screen=1024x768x24
  [ "$scale" = 2 ] && screen=2048x1024x24
  home=$(mktemp -d)
  "$settings_tool" "$home/.config/Velmor.settings" "backgroundThemeId=$theme" delayDryOutId=120
  HOME="$home" xvfb-run -a -s "-screen 0 $screen" \
    bash "$0" --capture "$scale" "$app" "$out_dir/$name" ${hover:+"$out_dir/$hover"}
  rm -rf "$home"
  echo "screenshot: $out_dir/$name${hover:+ and $out_dir/$hover}"
}

shoot 1 1 editor-dark.png editor-dark-hover.png
shoot 1 0 editor-light.png
shoot 2 1 editor-dark@2x.png
shoot 2 0 editor-light@2x.png

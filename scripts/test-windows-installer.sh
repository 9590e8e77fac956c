#!/usr/bin/env bash
# Tries the Windows installer under wine64, in a fresh prefix of its own on a private X server:
# a silent install, the files, shortcut and programs-list entry it leaves, optionally a host run
# against the installed plug-ins, the installed renderer and Standalone app, and a silent uninstall
# that must leave nothing of Velmor behind. Then the options: /NOVST2, /VST2DIR=, /NOAPP, and
# reinstalls over an earlier install. Last, the installer as a user sees it, page by page.
#
# usage: scripts/test-windows-installer.sh <installer.exe> <work dir> [host command...]
#
# The version the programs list must show is $VELMOR_VERSION, else the one in the installer's
# name, Velmor-<version>-win64-setup.exe. A host command runs under Wine with VELMOR_VST3_BUNDLE
# and VELMOR_VST2_LIBRARY naming the installed plug-ins; its last line must read
# "<n> passed, 0 failed".
#
# Optional, from the environment:
#   VELMOR_LINUX_RENDER     the Linux velmor-render: the installed velmor-render.exe must print
#                           the same help and render the same audio, within 1e-6
#   VELMOR_SCREENSHOTS      a folder for the pictures of the app's window (app-windows.png) and
#                           of each installer page (installer-<n>-<page>.png)
#   VELMOR_SIGNED_INSTALLER the same installer signed with VELMOR_SIGN_TEST_CERT (a PEM file):
#                           installed too, every binary it installs must carry a signature
#                           osslsigncode verifies against that certificate
set -euo pipefail

if [ $# -lt 2 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <installer.exe> <work dir> [host command...]" >&2
  exit 2
fi
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$2"
work=$(cd "$2" && pwd)
shift 2
host=("$@")

version=${VELMOR_VERSION:-}
if [ -z "$version" ] && [[ $(basename "$installer") =~ ^Velmor-(.+)-win64-setup\.exe$ ]]; then
  version=${BASH_REMATCH[1]}
fi
if [ -z "$version" ]; then
  echo "$0: set VELMOR_VERSION, or name the installer Velmor-<version>-win64-setup.exe" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
started=$SECONDS

failed=()
step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAILED: $*"
  failed+=("$*")
}
# check <what> <command...>: the command must succeed.
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
# check_eq <what> <found> <expected>
check_eq() {
  if [ "$2" = "$3" ]; then echo "ok: $1 = $2"; else fail "$1 is '$2', expected '$3'"; fi
}

# Wine in a prefix made for this run only, on an X server of its own; -displayfd lets Xvfb pick
# a display no one else is using.
# winemenubuilder is kept from copying the Start-menu shortcut into this machine's own menus.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if ! [ -s "$work/display" ]; then
  echo "test-windows-installer: Xvfb did not start" >&2
  exit 1
fi
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"

drive_c="$WINEPREFIX/drive_c"
vst3_bundle='C:\Program Files\Common Files\VST3\Velmor.vst3'
vst2_default='C:\Program Files\VSTPlugins'
install_dir='C:\Program Files\Tamrik\Velmor'
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Velmor.lnk'
custom_dir='C:\Custom Plugins\VST'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmor'
product_key='HKLM\Software\Tamrik\Velmor'
publisher_key='HKLM\Software\Tamrik'

# The Unix path of a C: path inside the prefix.
unix() {
  local path=${1#[Cc]:}
  echo "$drive_c${path//\\//}"
}

# Waits until every Windows process in the prefix has ended. The launcher's own exit proves
# nothing: an NSIS uninstaller starts a copy of itself from %TEMP% and returns at once.
settle() {
  if ! timeout 300 "$wineserver" -w; then
    fail "Wine processes still running after 300 s"
    "$wineserver" -k >/dev/null 2>&1 || true
  fi
}

# The data of a registry value in the 64-bit view, empty when there is none.
reg_value() {
  "$wine" reg query "$1" /v "$2" /reg:64 2>/dev/null | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
reg_key_exists() {
  "$wine" reg query "$1" "${@:2}" >/dev/null 2>&1
}
# reg_key_absent <key> [view]: the key is not in that view, the 64-bit one by default.
reg_key_absent() {
  ! reg_key_exists "$1" "/reg:${2:-64}"
}

run_installer() {
  echo "\$ wine64 $(basename "$installer") $*"
  local status=0
  "$wine" "$installer" "$@" || status=$?
  settle
  check_eq "installer exit status" "$status" 0
}

# Uninstalls the way a deployment tool does, with the command the programs list gives.
run_uninstaller() {
  local quiet
  quiet=$(reg_value "$uninstall_key" QuietUninstallString)
  if [[ $quiet =~ ^\"([^\"]+)\"\ (.*)$ ]]; then
    echo "\$ wine64 $quiet"
    local status=0
    # shellcheck disable=SC2086  # the arguments are words of the registered command line
    "$wine" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]} || status=$?
    settle
    check_eq "uninstaller exit status" "$status" 0
  else
    fail "no usable QuietUninstallString: '$quiet'"
    if [ -f "$(unix "$install_dir")/Uninstall.exe" ]; then
      "$wine" "$install_dir\\Uninstall.exe" /S || true
      settle
    fi
  fi
}

# Nothing of Velmor in the file system or the registry. The registry files are read once the
# server has written them out, which it does as it exits.
check_nothing_left() {
  local left
  left=$(cd "$drive_c" && find . \( -iname '*velmor*' -o -iname 'tamrik' \) | sort)
  check "no Velmor or Tamrik file or folder under drive_c" [ -z "$left" ]
  [ -z "$left" ] || printf '    left: %s\n' "${left//$'\n'/$'\n'    left: }"
  check "uninstall key removed" reg_key_absent "$uninstall_key"
  check "HKLM\\Software\\Tamrik removed" reg_key_absent "$publisher_key"
  settle
  left=$(grep -il -e velmor -e tamrik "$WINEPREFIX"/*.reg || true)
  check "no Velmor or Tamrik in the registry files" [ -z "$left" ]
  [ -z "$left" ] || grep -i -n -e velmor -e tamrik "$WINEPREFIX"/*.reg | sed 's/^/    left: /'
}

# within <n> <low> <high>
within() {
  [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

# The sizes in KB of every file under the given Unix paths, summed.
kilobytes() {
  find "$@" -type f -printf '%s\n' | awk '{ total += $1 } END { print int(total / 1024) }'
}

# The app, the renderer and the shortcut are all in place (present) or none is (absent).
check_app() { # present|absent
  local file
  for file in "$install_dir\\Velmor.exe" "$install_dir\\velmor-render.exe" "$shortcut"; do
    if [ "$1" = present ]; then
      check "installed: $file" [ -s "$(unix "$file")" ]
    else
      check "not installed: $file" [ ! -e "$(unix "$file")" ]
    fi
  done
}

# The first visible window whose title matches, waited for up to <seconds>.
wait_window() { # <title pattern> <seconds>
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

same_picture() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}

# A picture of the window once what it shows differs from <previous> (a page was left) and has
# then held still for a moment (the new page is drawn, its progress bar full).
capture_settled() { # <window> <file> [previous picture]
  local window=$1 file=$2 previous=${3:-} last=""
  for _ in $(seq 150); do
    if import -window "$window" "$work/capture.png" 2>/dev/null &&
      { [ -z "$previous" ] || ! same_picture "$work/capture.png" "$previous"; }; then
      if [ -n "$last" ] && same_picture "$work/capture.png" "$last"; then
        mv "$work/capture.png" "$file"
        return 0
      fi
      last="$work/capture-last.png"
      cp "$work/capture.png" "$last"
    fi
    sleep 0.4
  done
  return 1
}

# Closes a program's window with the close box at the right of its title bar, as a user does, then
# waits for the program's launcher, whose status is the program's.
close_window() { # <window> <what> <launcher pid>
  local status=0
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - 17)) 13 click 1
  if ! timeout 60 tail --pid="$3" -f /dev/null; then
    fail "$2 still running 60 s after its window was closed"
    kill "$3" 2>/dev/null || true
  fi
  wait "$3" || status=$?
  check_eq "$2 exit status after its window was closed" "$status" 0
}

step "Wine prefix"
echo "installer: $installer"
echo "expected version: $version"
echo "prefix: $WINEPREFIX, display $DISPLAY"
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 || true
settle
check "prefix created" [ -d "$drive_c/windows/system32" ]

step "Silent install with the defaults"
run_installer /S
vst3_unix=$(unix "$vst3_bundle")
vst2_unix=$(unix "$vst2_default")/Velmor.dll
check "VST3 module installed: $vst3_bundle\\Contents\\x86_64-win\\Velmor.vst3" \
  [ -s "$vst3_unix/Contents/x86_64-win/Velmor.vst3" ]
echo "    bundle: $(cd "$vst3_unix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
check "VST 2 library installed: $vst2_default\\Velmor.dll" [ -s "$vst2_unix" ]
check "uninstaller installed: $install_dir\\Uninstall.exe" [ -s "$(unix "$install_dir")/Uninstall.exe" ]
check "uninstall key present: $uninstall_key" reg_key_exists "$uninstall_key" /reg:64
check "no entry in the 32-bit registry view" reg_key_absent "$uninstall_key" 32
check_eq "DisplayVersion" "$(reg_value "$uninstall_key" DisplayVersion)" "$version"
check_eq "DisplayName" "$(reg_value "$uninstall_key" DisplayName)" "Velmor"
check_eq "Publisher" "$(reg_value "$uninstall_key" Publisher)" "Tamrik"
check_eq "InstallLocation" "$(reg_value "$uninstall_key" InstallLocation)" "$install_dir"
check_eq "UninstallString" "$(reg_value "$uninstall_key" UninstallString)" "\"$install_dir\\Uninstall.exe\""
check_eq "QuietUninstallString" "$(reg_value "$uninstall_key" QuietUninstallString)" \
  "\"$install_dir\\Uninstall.exe\" /S"
check_eq "NoModify" "$(reg_value "$uninstall_key" NoModify)" 0x1
check_eq "NoRepair" "$(reg_value "$uninstall_key" NoRepair)" 0x1
# Each of the installer's size sums rounds down, so it may fall a few KB short of the total.
estimated=$(($(reg_value "$uninstall_key" EstimatedSize)))
actual=$(kilobytes "$vst3_unix" "$vst2_unix" "$(unix "$install_dir")")
check "EstimatedSize $estimated KB matches the $actual KB installed" \
  within "$estimated" $((actual - 4)) "$actual"
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" "$vst2_default\\Velmor.dll"
check_app present
check "the shortcut starts $install_dir\\Velmor.exe" grep -qaF "Velmor.exe" "$(unix "$shortcut")"
check "the licence installed" grep -q "THIRD-PARTY NOTICES" "$(unix "$install_dir")/LICENSE.txt"

if [ ${#host[@]} -gt 0 ]; then
  step "Host against the installed plug-ins"
  echo "\$ wine64 ${host[*]}"
  status=0
  VELMOR_VST3_BUNDLE="$vst3_bundle" VELMOR_VST2_LIBRARY="$vst2_default\\Velmor.dll" \
    timeout 600 "$wine" "${host[@]}" 2>&1 | tr -d '\r' | tee "$work/host.log" || status=$?
  settle
  summary=$(tail -n 1 "$work/host.log")
  if [[ $summary =~ ^([0-9]+)\ passed,\ 0\ failed$ ]] && [ "${BASH_REMATCH[1]}" -ge 1 ]; then
    echo "ok: host: $summary"
  else
    fail "host: '$summary' (exit status $status)"
  fi
fi

step "The installed renderer"
render_exe="$install_dir\\velmor-render.exe"
check_eq "velmor-render.exe --version" "$(timeout 120 "$wine" "$render_exe" --version 2>&1 | tr -d '\r')" "velmor-render $version"
if [ -n "${VELMOR_LINUX_RENDER:-}" ]; then
  "$VELMOR_LINUX_RENDER" --help >"$work/help-linux.txt"
  timeout 120 "$wine" "$render_exe" --help 2>&1 | tr -d '\r' >"$work/help-windows.txt"
  check "velmor-render.exe --help prints what the Linux renderer prints" \
    cmp -s "$work/help-linux.txt" "$work/help-windows.txt"
  # Files in a folder and under names outside the system's code page, and one render reading FLAC:
  # the same options, the same audio from both builds. (Psy delay's noise is seeded from the clock,
  # so two of its renders differ wherever they run; the flavour here is one without noise.)
  folder='C:\users\Public\Звуки ü'
  mkdir -p "$(unix "$folder")"
  python3 "$root/scripts/wav-tools.py" make "$(unix "$folder")/вход.wav"
  "$VELMOR_LINUX_RENDER" --quiet "$(unix "$folder")/вход.wav" "$(unix "$folder")/вход.flac" --bits 24 --tail 0
  options=(--set delayFlavorId=Dub --set delayFeelId=Triplet --bpm 128 --change delayFeedbackId=85@0.4
    --set delayPingPongId=On --block 300 --tail 1 --bits 32f)
  for input in вход.wav вход.flac; do
    output="выход-${input##*.}.wav"
    echo "\$ wine64 velmor-render.exe --quiet ${options[*]} '$folder\\$input' '$folder\\$output'"
    status=0
    LC_ALL=C.UTF-8 timeout 300 "$wine" "$render_exe" --quiet "${options[@]}" "$folder\\$input" "$folder\\$output" ||
      status=$?
    check_eq "velmor-render.exe exit status" "$status" 0
    "$VELMOR_LINUX_RENDER" --quiet "${options[@]}" "$(unix "$folder")/$input" "$work/linux-$output"
    if comparison=$(python3 "$root/scripts/wav-tools.py" compare "$work/linux-$output" "$(unix "$folder")/$output" 1e-6); then
      echo "ok: $input rendered on Windows as on Linux: $comparison"
    else
      fail "$input rendered on Windows differs from Linux: $comparison"
    fi
  done
  rm -rf "$(unix "$folder")"
fi

step "The installed Standalone app"
# Started as the Start menu would; its window must show the version and hold the 780 x 240 editor.
"$wine" "$install_dir\\Velmor.exe" >/dev/null 2>&1 &
app_pid=$!
if window=$(wait_window "^Velmor $version\$" 120); then
  echo "ok: a window titled 'Velmor $version'"
  sleep 2 # a few of the editor's timer ticks, so that the meters and readout are drawn
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "    window: ${WIDTH}x${HEIGHT}"
  # The editor fills the window below its title bar, inside an equal border on the other sides.
  border=$(((WIDTH - 780) / 2))
  check "no more than a border beside the editor" within "$border" 0 8
  check "room for the editor below a title bar" within "$HEIGHT" $((240 + 2 * border + 16)) $((240 + 2 * border + 60))
  shot=${VELMOR_SCREENSHOTS:-$work}/app-windows.png
  mkdir -p "$(dirname "$shot")"
  import -window "$window" -crop "780x240+$border+$((HEIGHT - 240 - border))" +repage "$shot"
  # An editor that failed to draw leaves a flat area; the panel has knobs, captions and meters.
  deviation=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  check "the editor is drawn (grey-level deviation $deviation)" awk -v d="$deviation" 'BEGIN { exit !(d > 0.05) }'
  echo "    editor picture: $shot"
  close_window "$window" Velmor.exe "$app_pid"
else
  fail "no window titled 'Velmor $version' within 120 s"
  kill "$app_pid" 2>/dev/null || true
fi
settle

step "Silent uninstall"
run_uninstaller
check "empty VSTPlugins folder removed" [ ! -e "$(unix "$vst2_default")" ]
check_app absent
check_nothing_left

step "Silent install without the VST 2 plug-in or the app (/NOVST2 /NOAPP)"
run_installer /S /NOVST2 /NOAPP
check "VST3 module installed" [ -s "$vst3_unix/Contents/x86_64-win/Velmor.vst3" ]
check_app absent
check "no Velmor.dll anywhere" [ -z "$(find "$drive_c" -iname 'velmor.dll')" ]
check "no VSTPlugins folder made" [ ! -e "$(unix "$vst2_default")" ]
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" ""

step "Reinstall over it with /VST2DIR=$custom_dir, where another plug-in lives"
custom_unix=$(unix "$custom_dir")
mkdir -p "$custom_unix"
echo "not ours" >"$custom_unix/Other.dll"
run_installer /S "/VST2DIR=$custom_dir"
check "VST 2 library installed: $custom_dir\\Velmor.dll" [ -s "$custom_unix/Velmor.dll" ]
check "nothing in the default VST 2 folder" [ ! -e "$(unix "$vst2_default")" ]
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" "$custom_dir\\Velmor.dll"

step "Reinstall with the defaults: the last VST 2 folder is kept"
run_installer /S
check "VST 2 library still in $custom_dir" [ -s "$custom_unix/Velmor.dll" ]
check "nothing in the default VST 2 folder" [ ! -e "$(unix "$vst2_default")" ]

step "Reinstall with /NOVST2 /NOAPP: the earlier VST 2 library and app go"
check_app present
run_installer /S /NOVST2 /NOAPP
check_app absent
check "Velmor.dll removed from $custom_dir" [ ! -e "$custom_unix/Velmor.dll" ]
check "the other plug-in kept" [ -f "$custom_unix/Other.dll" ]
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" ""

step "Install with /VST2DIR=$custom_dir again, then uninstall"
run_installer /S "/VST2DIR=$custom_dir"
check "VST 2 library installed: $custom_dir\\Velmor.dll" [ -s "$custom_unix/Velmor.dll" ]
run_uninstaller
check "the other plug-in and its folder kept" [ -f "$custom_unix/Other.dll" ]
check_nothing_left

step "The installer's pages, as a user goes through them with the defaults"
shots=${VELMOR_SCREENSHOTS:-$work/screenshots}
mkdir -p "$shots"
"$wine" "$installer" >/dev/null 2>&1 &
if window=$(wait_window "^Velmor Setup\$" 60); then
  previous=""
  for page in 1-welcome 2-licence 3-components 4-vst2-folder 5-installed 6-finish; do
    shot="$shots/installer-$page.png"
    if ! capture_settled "$window" "$shot" "$previous"; then
      fail "the page after $(basename "${previous:-none}") did not appear"
      break
    fi
    if [ "$page" = 3-components ]; then
      # The pointer on the app's entry brings up its description.
      xdotool mousemove --window "$window" 300 179
      capture_settled "$window" "$shot" "$shot" || fail "no description for the app's component"
    fi
    echo "ok: page $page: $shot"
    previous=$shot
    # Enter presses each page's default button: Next, I Agree, Next, Install, Next, and last
    # Finish with "Start the Velmor Standalone app" ticked.
    xdotool key --window "$window" Return 2>/dev/null
  done
  if app_window=$(wait_window "^Velmor $version\$" 120); then
    echo "ok: the finish page started Velmor"
    eval "$(xdotool getwindowgeometry --shell "$app_window")"
    xdotool mousemove --window "$app_window" $((WIDTH - 17)) 13 click 1
  else
    fail "the finish page did not start Velmor"
  fi
fi
settle
check_app present
run_uninstaller
check_nothing_left

if [ -n "${VELMOR_SIGNED_INSTALLER:-}" ]; then
  step "The signed installer: every binary it installs is signed"
  echo "\$ wine64 $(basename "$VELMOR_SIGNED_INSTALLER") /S"
  "$wine" "$VELMOR_SIGNED_INSTALLER" /S || fail "the signed installer's exit status"
  settle
  for file in "$vst3_bundle\\Contents\\x86_64-win\\Velmor.vst3" "$vst2_default\\Velmor.dll" \
    "$install_dir\\Velmor.exe" "$install_dir\\velmor-render.exe" "$install_dir\\Uninstall.exe"; do
    if result=$("$root/scripts/verify-signature.sh" "$VELMOR_SIGN_TEST_CERT" "$(unix "$file")"); then
      echo "ok: $file: ${result#*: }"
    else
      fail "$file: $result"
    fi
  done
  run_uninstaller
  check_nothing_left
fi

printf '\n'
echo "time: $((SECONDS - started)) s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "test-windows-installer: ${#failed[@]} failure(s):"
  printf '  - %s\n' "${failed[@]}"
  exit 1
fi
echo "test-windows-installer: all passed"

#!/usr/bin/env bash
# Tries the Windows installer under wine64, in a fresh prefix of its own on a private X server:
# a silent install, the files, VST3 presets, shortcut and programs-list entry it leaves, optionally
# a host run against the installed plug-ins and presets, the installed renderer and Standalone app,
# and a silent uninstall that must leave nothing of Velmor behind. Then the options: /NOVST2,
# /VST2DIR=, /NOAPP, and reinstalls over an earlier install. Last, the installer as a user sees it,
# page by page.
#
# usage: VELMOR_WINDOW_PROBE=<velmor-window-probe.exe> VELMOR_LINUX_PRESETS=<folder>
#          scripts/test-windows-installer.sh <installer.exe> <work dir> [host command...]
#
# VELMOR_LINUX_PRESETS is the Linux build's folder of Velmor's .vstpreset files (its
# VST3-presets/Tamrik/Velmor): the installer must install those files, and no others.
#
# The windows are found, read and closed through tests/windows/WindowProbe.cpp, built for Windows
# (the velmor-window-probe target of the Windows build): the controls' texts and places as Windows
# holds them, so that nothing depends on where this machine's fonts put a control or how fast it
# draws one.
#
# The version the programs list must show is $VELMOR_VERSION, else the one in the installer's
# name, Velmor-<version>-win64-setup.exe. A host command runs under Wine with VELMOR_VST3_BUNDLE
# and VELMOR_VST2_LIBRARY naming the installed plug-ins and VELMOR_VST3_PRESETS the installed
# presets; its last line must read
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

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "${VELMOR_WINDOW_PROBE:-}" ] ||
  ! compgen -G "${VELMOR_LINUX_PRESETS:-/nonexistent}/*.vstpreset" >/dev/null; then
  echo "usage: VELMOR_WINDOW_PROBE=<velmor-window-probe.exe> VELMOR_LINUX_PRESETS=<folder of .vstpreset files>" >&2
  echo "         $0 <installer.exe> <work dir> [host command...]" >&2
  exit 2
fi
linux_presets=$(cd "$VELMOR_LINUX_PRESETS" && pwd)
probe=$(cd "$(dirname "$VELMOR_WINDOW_PROBE")" && pwd)/$(basename "$VELMOR_WINDOW_PROBE")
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
# shellcheck source=screen-lib.sh
. "$root/scripts/screen-lib.sh"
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

# Wine in a prefix made for this run only, on an X server of its own.
# winemenubuilder is kept from copying the Start-menu shortcut into this machine's own menus.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
xvfb_pid=""
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
start_xvfb "$work" 1024x768x24 || exit 1

drive_c="$WINEPREFIX/drive_c"
vst3_bundle='C:\Program Files\Common Files\VST3\Velmor.vst3'
vst2_default='C:\Program Files\VSTPlugins'
install_dir='C:\Program Files\Tamrik\Velmor'
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Velmor.lnk'
custom_dir='C:\Custom Plugins\VST'
# The all-users VST3 presets folder of Steinberg's preset locations (FOLDERID_ProgramData).
presets_root='C:\ProgramData\VST3 Presets'
presets_dir="$presets_root\\Tamrik\\Velmor"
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

# The installed presets are the Linux build's, file for file, and no others.
check_presets() {
  local installed
  installed=$(unix "$presets_dir")
  if diff -r "$linux_presets" "$installed" >"$work/presets.diff" 2>&1; then
    echo "ok: $presets_dir holds the Linux build's presets, byte for byte:" \
      "$(cd "$installed" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
  else
    fail "$presets_dir does not hold the Linux build's presets: $(tr '\n' ' ' <"$work/presets.diff")"
  fi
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

# probe <window>: what the window (a title, or a handle from an earlier probe) shows, one record a
# line in $work/probe.txt (see WindowProbe.cpp); fails while no such window is showing.
probe() {
  "$wine" "$probe" windows "$1" </dev/null >"$work/probe.txt" 2>>"$work/probe.log"
}
# records <awk condition>: the last probe's records that meet it, with $1 the kind, $2 the handle,
# $3 the class, $4 the control id, $5 the flags, $6 to $9 left, top, width and height, $10 the text.
records() {
  awk -F'\t' "$@" "$work/probe.txt"
}
# The text of the visible control with that id, as the window shows it.
control_text() { # <id>
  printf '%b' "$(records -v id="$1" '$1 == "control" && $4 == id && $5 ~ /visible/ { print $10; exit }')"
}
# The middle of a record's rectangle, "x y" in the X server's coordinates.
middle() {
  awk -F'\t' '{ print int($6 + $8 / 2), int($7 + $9 / 2); exit }'
}
# Clicks the middle of the visible, enabled control with that id, with the pointer, as a user does.
click_control() { # <id>
  local at
  at=$(records -v id="$1" '$1 == "control" && $4 == id && $5 ~ /visible/ && $5 ~ /enabled/' | middle)
  [ -n "$at" ] && xdotool mousemove $at click 1
}
# The window's client area as an ImageMagick geometry, from the last probe.
client_area() {
  records '$1 == "client" { print $8 "x" $9 "+" $6 "+" $7; exit }'
}

# Closes the window as its close box does, then checks that its program ended with status 0
# and, when a launcher pid is given, that the launcher (whose status is the program's) ended too.
close_window() { # <window> <what> [launcher pid]
  local said status=0
  if said=$("$wine" "$probe" close "$1" 60 </dev/null 2>>"$work/probe.log"); then
    check_eq "$2 exit status after its window was closed" "$said" "exit 0"
  else
    fail "$2 still running 60 s after its window was asked to close ($said)"
  fi
  if [ -n "${3:-}" ]; then
    if ! timeout 60 tail --pid="$3" -f /dev/null; then
      fail "$2's launcher still running 60 s after the window was closed"
      kill "$3" 2>/dev/null || true
    fi
    wait "$3" || status=$?
    check_eq "$2 launcher's exit status" "$status" 0
  fi
}

# The installer shows the page titled <title>, and its default button can be pressed.
page_shown() { # <window> <title>
  probe "$1" &&
    records -v title="$2" '$1 == "control" && $5 ~ /visible/ && $10 == title { titled = 1 }
      $1 == "control" && $4 == 1 && $5 ~ /visible/ && $5 ~ /enabled/ { ready = 1 }
      END { exit !(titled && ready) }'
}

# The components the NSIS script declares, in its order, one a line: section id, the title the
# component list shows and the description the script gives it (the script's !defines, such as
# ${PRODUCT}, filled in).
script_components() {
  awk -F'"' '
    function expand(text,   name) {
      while (match(text, /\$\{[A-Za-z_]+\}/)) {
        name = substr(text, RSTART + 2, RLENGTH - 3)
        if (!(name in defines)) break
        text = substr(text, 1, RSTART - 1) defines[name] substr(text, RSTART + RLENGTH)
      }
      return text
    }
    $1 ~ /^!define [A-Za-z_]+ $/ { split($1, words, " "); defines[words[2]] = $2 }
    # Sections of the installer with an id, shown in the list (no leading "-"), not the uninstaller.
    $1 == "Section " && $2 !~ /^(-|un\.|Uninstall$)/ {
      id = $3; gsub(/ /, "", id)
      if (id != "") { order[++n] = id; titles[id] = $2 }
    }
    $1 ~ /MUI_DESCRIPTION_TEXT \$\{[A-Za-z0-9_]+\} $/ {
      id = $1; sub(/.*\$\{/, "", id); sub(/\}.*/, "", id); descriptions[id] = expand($2)
    }
    END { for (i = 1; i <= n; i++) print order[i] "\t" titles[order[i]] "\t" descriptions[order[i]] }
  ' "$root/packaging/windows/Velmor.nsi"
}

# The Description box under the component list (control 1043 of Modern UI's page) no longer reads
# <text>.
description_changed() { # <window> <text>
  probe "$1" && [ "$(control_text 1043)" != "$2" ]
}

# The pointer on each row of the component list must bring up, in the Description box, the
# description the NSIS script gives that component; no two components share one, so each row's
# must replace the last. The rows are found where the list draws them. The list reports only a
# change of row, and it opens standing on its selected row, whose description therefore comes up
# only after another row's: the selected row is not pointed at first. The app's row comes last, so
# that the page's picture shows its description.
check_descriptions() { # <window>
  local id title description selected at before
  local -a ids=() visits=()
  local -A titles=() descriptions=()
  while IFS=$'\t' read -r id title description; do
    ids+=("$id") titles[$id]=$title descriptions[$id]=$description
  done < <(script_components)
  [ -n "${titles[SecApp]:-}" ] || fail "packaging/windows/Velmor.nsi declares no section SecApp, the app's"
  probe "$1" || return 0
  selected=$(records '$1 == "item" && $5 ~ /selected/ { print $10; exit }')
  for id in "${ids[@]}"; do [ "$id" = SecApp ] || [ "${titles[$id]}" = "$selected" ] || visits+=("$id"); done
  for id in "${ids[@]}"; do [ "$id" != SecApp ] && [ "${titles[$id]}" = "$selected" ] && visits+=("$id"); done
  visits+=(SecApp)
  for id in "${visits[@]}"; do
    title=${titles[$id]:-} description=${descriptions[$id]:-}
    [ -n "$title" ] || continue
    probe "$1" || break
    at=$(records -v title="$title" '$1 == "item" && $5 ~ /visible/ && $10 == title' | middle)
    if [ -z "$at" ]; then
      fail "the component list shows no row '$title'"
      continue
    fi
    [ -n "$description" ] || fail "packaging/windows/Velmor.nsi gives the component '$title' ($id) no description"
    before=$(control_text 1043)
    xdotool mousemove $at
    if wait_for 30 description_changed "$1" "$before"; then
      check_eq "description with the pointer on '$title'" "$(control_text 1043)" "$description"
    else
      fail "no description for the component '$title': with the pointer on its row ($at), the Description box still reads '$before'"
    fi
  done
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
actual=$(kilobytes "$vst3_unix" "$vst2_unix" "$(unix "$install_dir")" "$(unix "$presets_dir")")
check "EstimatedSize $estimated KB matches the $actual KB installed" \
  within "$estimated" $((actual - 4)) "$actual"
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" "$vst2_default\\Velmor.dll"
check_eq "recorded VST3 presets" "$(reg_value "$product_key" VST3Presets)" "$presets_dir"
check_presets
check_app present
check "the shortcut starts $install_dir\\Velmor.exe" grep -qaF "Velmor.exe" "$(unix "$shortcut")"
check "the licence installed" grep -q "THIRD-PARTY NOTICES" "$(unix "$install_dir")/LICENSE.txt"

if [ ${#host[@]} -gt 0 ]; then
  step "Host against the installed plug-ins"
  echo "\$ wine64 ${host[*]}"
  status=0
  VELMOR_VST3_BUNDLE="$vst3_bundle" VELMOR_VST2_LIBRARY="$vst2_default\\Velmor.dll" VELMOR_VST3_PRESETS="$presets_dir" \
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
if wait_for 120 probe "Velmor $version"; then
  echo "ok: a window titled 'Velmor $version'"
  window=$(records '$1 == "window" { print $2; exit }')
  read -r width height < <(records '$1 == "client" { print $8, $9; exit }')
  echo "    window: ${width}x${height}"
  # The editor fills the window below its title bar, inside an equal border on the other sides.
  border=$(((width - 780) / 2))
  check "no more than a border beside the editor" within "$border" 0 8
  check "room for the editor below a title bar" within "$height" $((240 + 2 * border + 16)) $((240 + 2 * border + 60))
  shot=${VELMOR_SCREENSHOTS:-$work}/app-windows.png
  mkdir -p "$(dirname "$shot")"
  read -r left top < <(records '$1 == "client" { print $6, $7; exit }')
  # An editor that failed to draw leaves a flat area; the panel has knobs, captions and meters.
  if capture_still "780x240+$((left + border))+$((top + height - 240 - border))" "$shot" 0.05; then
    echo "ok: the editor is drawn (grey-level deviation $(grey_deviation "$shot"))"
    echo "    editor picture: $shot"
  else
    fail "the editor was not drawn, or did not hold still, within 60 s"
  fi
  close_window "$window" Velmor.exe "$app_pid"
else
  fail "no window titled 'Velmor $version' within 120 s"
  kill "$app_pid" 2>/dev/null || true
fi
settle

step "Silent uninstall"
run_uninstaller
check "empty VSTPlugins folder removed" [ ! -e "$(unix "$vst2_default")" ]
check "empty presets folder removed: $presets_root" [ ! -e "$(unix "$presets_root")" ]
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

step "Reinstall with the defaults: the last VST 2 folder is kept, a preset no longer shipped goes"
echo "stale" >"$(unix "$presets_dir")/Old flavour.vstpreset"
run_installer /S
check_presets
check "VST 2 library still in $custom_dir" [ -s "$custom_unix/Velmor.dll" ]
check "nothing in the default VST 2 folder" [ ! -e "$(unix "$vst2_default")" ]

step "Reinstall with /NOVST2 /NOAPP: the earlier VST 2 library and app go"
check_app present
run_installer /S /NOVST2 /NOAPP
check_app absent
check "Velmor.dll removed from $custom_dir" [ ! -e "$custom_unix/Velmor.dll" ]
check "the other plug-in kept" [ -f "$custom_unix/Other.dll" ]
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" ""

step "Install with /VST2DIR=$custom_dir again, then uninstall, another maker's presets beside ours"
other_presets=$(unix "$presets_root")/Other/Other
mkdir -p "$other_presets"
echo "not ours" >"$other_presets/Other.vstpreset"
run_installer /S "/VST2DIR=$custom_dir"
check "VST 2 library installed: $custom_dir\\Velmor.dll" [ -s "$custom_unix/Velmor.dll" ]
run_uninstaller
check "the other plug-in and its folder kept" [ -f "$custom_unix/Other.dll" ]
check "the other maker's presets kept" [ -f "$other_presets/Other.vstpreset" ]
check_nothing_left

step "The installer's pages, as a user goes through them with the defaults"
shots=${VELMOR_SCREENSHOTS:-$work/screenshots}
mkdir -p "$shots"
# Each page, known by its title (the header's, or the welcome and finish pages' own).
pages=(
  "1-welcome|Welcome to Velmor $version"
  "2-licence|License Agreement"
  "3-components|Choose Components"
  "4-vst2-folder|VST 2 Plug-in Folder"
  "5-installed|Installation Complete"
  "6-finish|Velmor $version is installed"
)
"$wine" "$installer" >/dev/null 2>&1 &
installer_pid=$!
if wait_for 60 probe "Velmor Setup"; then
  # Later pages add to the title; the window is followed by its handle.
  window=$(records '$1 == "window" { print $2; exit }')
  for entry in "${pages[@]}"; do
    page=${entry%%|*} title=${entry#*|}
    shot="$shots/installer-$page.png"
    if ! wait_for 60 page_shown "$window" "$title"; then
      fail "no page titled '$title' with its default button enabled within 60 s"
      break
    fi
    case $page in
      2-licence)
        check "the licence page shows the licence and its notices" \
          grep -qF "THIRD-PARTY NOTICES" <(control_text 1000)
        ;;
      3-components) check_descriptions "$window" ;;
      4-vst2-folder) check_eq "VST 2 folder offered" "$(control_text 1019)" "$vst2_default" ;;
      6-finish)
        check "'Start the Velmor Standalone app' offered and ticked" \
          test -n "$(records '$1 == "control" && $3 == "Button" && $5 ~ /visible/ && $5 ~ /checked/ &&
            $10 == "Start the Velmor Standalone app"')"
        ;;
    esac
    if probe "$window" && capture_still "$(client_area)" "$shot"; then
      echo "ok: page $page: $shot"
    else
      fail "no picture of page $page"
    fi
    # Each page's default button: Next, I Agree, Next, Install, Next, and last Finish.
    click_control 1 || fail "page $page has no button to go on with"
  done
  if wait_for 120 probe "Velmor $version"; then
    echo "ok: the finish page started Velmor"
    close_window "$(records '$1 == "window" { print $2; exit }')" "Velmor.exe started by the finish page"
  else
    fail "the finish page did not start Velmor"
  fi
else
  fail "no window titled 'Velmor Setup' within 60 s"
fi
if timeout 60 tail --pid="$installer_pid" -f /dev/null; then
  status=0
  wait "$installer_pid" || status=$?
  check_eq "installer exit status" "$status" 0
else
  fail "the installer still running 60 s after its last page"
  kill "$installer_pid" 2>/dev/null || true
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

#!/usr/bin/env bash
# Tests the cross-built Windows plug-ins: their export tables, then the Windows test host under
# wine64 on a private X server (identity, class IDs, audio, state, the Linux build's VST3 presets,
# editor window, version resource), then a screenshot of the VST3 editor in its window under Wine.
#
# usage: scripts/test-windows.sh <windows build folder>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=screen-lib.sh
. "$root/scripts/screen-lib.sh"
build=$(cd "$1" && pwd)
artefacts="$build/Velmor_artefacts/Release"
vst3="$artefacts/VST3/Velmor.vst3/Contents/x86_64-win/Velmor.vst3"
vst2="$artefacts/VST/Velmor.dll"
app="$artefacts/Standalone/Velmor.exe"
renderer="$build/tools/render/velmor-render.exe"
host="$build/tests/windows/velmor-windows-host.exe"
screenshot="$root/out/screenshots/editor-windows.png"
wine=/usr/lib/wine/wine64

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A plug-in library exports its format's entry points and nothing else.
exports() {
  x86_64-w64-mingw32-objdump -p "$1" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[[:space:]]*\[/ { print $NF; next } { on = 0 }' |
    sort | tr '\n' ' ' | sed 's/ $//'
}
check_exports() {
  local library=$1 expected=$2 found
  found=$(exports "$library")
  if [ "$found" = "$expected" ]; then
    echo "exports of $(basename "$library"): $found"
  else
    fail "$(basename "$library") exports '$found', expected '$expected'"
  fi
}
check_exports "$vst3" "ExitDll GetPluginFactory InitDll"
check_exports "$vst2" "VSTPluginMain"

# The loader may place each library and program anywhere in the 64-bit address space and keeps its
# data from being run as code.
for library in "$vst3" "$vst2" "$app" "$renderer"; do
  flags=$(x86_64-w64-mingw32-objdump -p "$library" | awk '/^DllCharacteristics/ { on = 1; next } on && /^\t\t/ { print $1; next } { on = 0 }' | sort | tr '\n' ' ')
  for wanted in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    [[ " $flags" == *" $wanted "* ]] || fail "$(basename "$library") lacks $wanted (has: $flags)"
  done
done
echo "address space layout randomisation and data execution prevention: on"

# Only system libraries may be imported: a host or a user's machine brings no mingw runtime.
for library in "$vst3" "$vst2" "$app" "$renderer"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$library" | awk '/DLL Name:/ { print tolower($3) }' |
    grep -vE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|imm32|shlwapi|rpcrt4|winmm|version|wininet|ws2_32|wsock32|dxgi|uuid|msvcrt|comctl32|api-ms-win-.*)\.dll$' || true)
  [ -z "$foreign" ] || fail "$(basename "$library") imports $foreign"
done

# Wine in a prefix of its own under the build folder, on a private X server.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
start_xvfb "$build" 1024x768x24 || exit 1
"$wine" wineboot --init >/dev/null 2>&1 || true

log="$build/windows-host.log"
set +e
timeout 600 "$wine" "$host" 2>&1 | tr -d '\r' | tee "$log"
set -e
summary=$(tail -n 1 "$log")
if ! [[ "$summary" =~ ^[0-9]+\ passed,\ 0\ failed$ ]] || [[ "$summary" =~ ^0\ passed ]]; then
  fail "Windows host: '$summary'"
fi

# The VST3 editor in its window, photographed from outside Wine where the host says the editor is,
# once it is drawn: an editor that failed to draw leaves a flat area.
mkdir -p "$(dirname "$screenshot")"
ready="$build/editor-ready" release="$build/editor-release"
rm -f "$ready" "$release" "$screenshot"
"$wine" "$host" --show-editor "Z:$ready" "Z:$release" >/dev/null 2>&1 &
host_pid=$!
if wait_for 120 test -s "$ready"; then
  read -r left top width height < <(tr -d '\r' <"$ready")
  echo "editor on screen: ${width}x${height} at $left,$top"
  [ "${width}x${height}" = 780x240 ] || fail "the editor is ${width}x${height} on screen, not 780x240"
  if capture_still "${width}x${height}+$left+$top" "$screenshot" 0.05; then
    echo "editor screenshot: $screenshot (grey-level deviation $(grey_deviation "$screenshot"))"
  else
    fail "the editor was not drawn, or did not hold still, within 60 s"
  fi
else
  fail "the editor window did not open within 120 s"
fi
touch "$release"
wait "$host_pid" || fail "the editor host did not close cleanly"

if [ "$failures" -ne 0 ]; then
  echo "test-windows: $failures failure(s)"
  exit 1
fi
echo "test-windows: all passed"

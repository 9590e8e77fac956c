#!/usr/bin/env bash
# Tests the cross-built Windows plug-ins: their export tables, then the Windows test host under
# wine64 on a private X server (identity, class IDs, audio, state, editor window, version
# resource), then a screenshot of the VST3 editor in its window under Wine.
#
# usage: scripts/test-windows.sh <windows build folder>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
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
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$wine" wineboot --init >/dev/null 2>&1 || true

log="$build/windows-host.log"
set +e
timeout 600 "$wine" "$host" 2>&1 | tr -d '\r' | tee "$log"
set -e
summary=$(tail -n 1 "$log")
if ! [[ "$summary" =~ ^[0-9]+\ passed,\ 0\ failed$ ]] || [[ "$summary" =~ ^0\ passed ]]; then
  fail "Windows host: '$summary'"
fi

# The VST3 editor in its window, photographed from outside Wine.
mkdir -p "$(dirname "$screenshot")"
ready="$build/editor-ready" release="$build/editor-release"
rm -f "$ready" "$release" "$screenshot"
"$wine" "$host" --show-editor "Z:$ready" "Z:$release" >/dev/null 2>&1 &
host_pid=$!
for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
if [ -e "$ready" ]; then
  window=$(xdotool search --name "Velmor editor" | awk 'NR == 1')
  # The window's one-pixel frame is cut away, leaving the editor's 780 x 240.
  if [ -n "$window" ] && import -window "$window" -gravity center -crop 780x240+0+0 +repage "$screenshot" 2>/dev/null; then
    echo "editor screenshot: $screenshot ($(identify -format '%wx%h' "$screenshot"))"
  else
    fail "no window to photograph"
  fi
else
  fail "the editor window did not open"
fi
touch "$release"
wait "$host_pid" || fail "the editor host did not close cleanly"

if [ "$failures" -ne 0 ]; then
  echo "test-windows: $failures failure(s)"
  exit 1
fi
echo "test-windows: all passed"

#!/usr/bin/env bash
# Tries the Windows installer under wine64, in a fresh prefix of its own on a private X server:
# a silent install, the files and programs-list entry it leaves, optionally a host run against
# the installed plug-ins, and a silent uninstall that must leave nothing of Velmor behind. Then
# the VST 2 options: /NOVST2, /VST2DIR=, and reinstalls over an earlier install.
#
# usage: scripts/test-windows-installer.sh <installer.exe> <work dir> [host command...]
#
# The version the programs list must show is $VELMOR_VERSION, else the one in the installer's
# name, Velmor-<version>-win64-setup.exe. A host command runs under Wine with VELMOR_VST3_BUNDLE
# and VELMOR_VST2_LIBRARY naming the installed plug-ins; its last line must read
# "<n> passed, 0 failed".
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
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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

step "Silent uninstall"
run_uninstaller
check "empty VSTPlugins folder removed" [ ! -e "$(unix "$vst2_default")" ]
check_nothing_left

step "Silent install without the VST 2 plug-in (/NOVST2)"
run_installer /S /NOVST2
check "VST3 module installed" [ -s "$vst3_unix/Contents/x86_64-win/Velmor.vst3" ]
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

step "Reinstall with /NOVST2: the earlier VST 2 library goes"
run_installer /S /NOVST2
check "Velmor.dll removed from $custom_dir" [ ! -e "$custom_unix/Velmor.dll" ]
check "the other plug-in kept" [ -f "$custom_unix/Other.dll" ]
check_eq "recorded VST 2 library" "$(reg_value "$product_key" VST2Library)" ""

step "Install with /VST2DIR=$custom_dir again, then uninstall"
run_installer /S "/VST2DIR=$custom_dir"
check "VST 2 library installed: $custom_dir\\Velmor.dll" [ -s "$custom_unix/Velmor.dll" ]
run_uninstaller
check "the other plug-in and its folder kept" [ -f "$custom_unix/Other.dll" ]
check_nothing_left

printf '\n'
echo "time: $((SECONDS - started)) s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "test-windows-installer: ${#failed[@]} failure(s):"
  printf '  - %s\n' "${failed[@]}"
  exit 1
fi
echo "test-windows-installer: all passed"

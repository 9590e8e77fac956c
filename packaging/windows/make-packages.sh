#!/usr/bin/env bash
# Writes the Windows installer and zip from the built programs and plug-ins. Copies of them are
# staged first and, when a certificate is given (VELMOR_SIGN_CERT and VELMOR_SIGN_KEY, see sign.sh),
# each is signed there, then the uninstaller as the installer is written, then the installer; the
# build's own files stay untouched. Without a certificate nothing is signed.
#
# usage: packaging/windows/make-packages.sh <staging dir> <packages dir> <version> <VST3 bundle>
#          <VST 2 library> <app .exe> <renderer .exe> <icon .ico> <wizard .bmp> <licence .txt>
set -euo pipefail

if [ $# -ne 10 ]; then
  sed -n 's/^# usage: /usage: /p; s/^#   *</         </p' "$0" >&2
  exit 2
fi
# makensis reads the files it packs relative to the script's folder: every path is made absolute.
absolute() { realpath -m -- "$1"; }
staging=$(absolute "$1") packages=$(absolute "$2") version=$3 vst3_bundle=$(absolute "$4")
vst2_library=$(absolute "$5") app=$(absolute "$6") renderer=$(absolute "$7") icon=$(absolute "$8")
wizard=$(absolute "$9") licence=$(absolute "${10}")
here=$(cd "$(dirname "$0")" && pwd)

signing=false
if [ -n "${VELMOR_SIGN_CERT:-}" ] || [ -n "${VELMOR_SIGN_KEY:-}" ]; then
  if [ ! -f "${VELMOR_SIGN_CERT:-}" ] || [ ! -f "${VELMOR_SIGN_KEY:-}" ]; then
    echo "make-packages: VELMOR_SIGN_CERT and VELMOR_SIGN_KEY must both name files" >&2
    exit 2
  fi
  signing=true
fi

name="Velmor-$version-win64"
rm -rf "$staging"
mkdir -p "$staging/$name" "$packages"
cp -r "$vst3_bundle" "$staging/$name/Velmor.vst3"
cp "$vst2_library" "$staging/$name/Velmor.dll"
cp "$app" "$staging/$name/Velmor.exe"
cp "$renderer" "$staging/$name/velmor-render.exe"
cp "$licence" "$staging/$name/LICENSE.txt"

nsis_options=()
if $signing; then
  for binary in "$staging/$name/Velmor.vst3/Contents/x86_64-win/Velmor.vst3" "$staging/$name/Velmor.dll" \
    "$staging/$name/Velmor.exe" "$staging/$name/velmor-render.exe"; do
    "$here/sign.sh" "$binary"
  done
  nsis_options+=("-DSIGN_UNINSTALLER=\"$here/sign.sh\"")
fi

installer="$packages/$name-setup.exe"
makensis -V2 -WX -DVERSION="$version" -DVST3_BUNDLE="$staging/$name/Velmor.vst3" \
  -DVST2_LIBRARY="$staging/$name/Velmor.dll" -DAPP_PROGRAM="$staging/$name/Velmor.exe" \
  -DRENDER_PROGRAM="$staging/$name/velmor-render.exe" -DICON_FILE="$icon" -DWIZARD_BITMAP="$wizard" \
  -DLICENSE_FILE="$licence" -DOUTFILE="$installer" "${nsis_options[@]}" "$here/Velmor.nsi"
if $signing; then
  "$here/sign.sh" "$installer"
fi

# The zip holds one folder with the plug-ins, the programs and the licences, as the installer
# would place them.
zip="$packages/$name.zip"
rm -f "$zip"
(cd "$staging" && cmake -E tar cf "$zip" --format=zip "$name")
echo "Windows packages: $installer, $zip"

#!/usr/bin/env bash
# Writes the Windows installer and zip from the built programs and plug-ins and the VST3 factory
# presets (a folder of <publisher>/<product>/*.vstpreset, as the Linux build writes them: the
# plug-in's state is the same on either system, and a Windows program cannot run here). Copies are
# staged first and, when a certificate is given (VELMOR_SIGN_CERT and VELMOR_SIGN_KEY, see sign.sh),
# each is signed there, then the uninstaller as the installer is written, then the installer; the
# build's own files stay untouched. Without a certificate nothing is signed.
#
# usage: packaging/windows/make-packages.sh <staging dir> <packages dir> <version> <VST3 bundle>
#          <VST3 presets> <VST 2 library> <app .exe> <renderer .exe> <icon .ico> <wizard .bmp>
#          <licence .txt>
set -euo pipefail

if [ $# -ne 11 ]; then
  sed -n 's/^# usage: /usage: /p; s/^#   *</         </p' "$0" >&2
  exit 2
fi
# makensis reads the files it packs relative to the script's folder: every path is made absolute.
absolute() { realpath -m -- "$1"; }
staging=$(absolute "$1") packages=$(absolute "$2") version=$3 vst3_bundle=$(absolute "$4")
vst3_presets=$(absolute "$5") vst2_library=$(absolute "$6") app=$(absolute "$7") renderer=$(absolute "$8")
icon=$(absolute "$9") wizard=$(absolute "${10}") licence=$(absolute "${11}")
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "$(find "$vst3_presets" -name '*.vstpreset' -print -quit 2>/dev/null)" ]; then
  echo "make-packages: no .vstpreset files in $vst3_presets (the Linux build of Velmor_VST3 writes them)" >&2
  exit 2
fi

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
# Under the name of the folder they go into, as the zip's INSTALL.txt tells.
cp -r "$vst3_presets" "$staging/$name/VST3 Presets"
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
  -DVST3_PRESETS="$staging/$name/VST3 Presets" \
  -DVST2_LIBRARY="$staging/$name/Velmor.dll" -DAPP_PROGRAM="$staging/$name/Velmor.exe" \
  -DRENDER_PROGRAM="$staging/$name/velmor-render.exe" -DICON_FILE="$icon" -DWIZARD_BITMAP="$wizard" \
  -DLICENSE_FILE="$licence" -DOUTFILE="$installer" "${nsis_options[@]}" "$here/Velmor.nsi"
if $signing; then
  "$here/sign.sh" "$installer"
fi

# The zip holds one folder with the plug-ins, the presets, the programs and the licences, and an
# INSTALL.txt that says where the installer would place each; in Windows' line endings, for Notepad.
sed "s/@VERSION@/$version/g; s/\$/\r/" "$here/INSTALL.txt.in" >"$staging/$name/INSTALL.txt"
zip="$packages/$name.zip"
rm -f "$zip"
(cd "$staging" && cmake -E tar cf "$zip" --format=zip "$name")
echo "Windows packages: $installer, $zip"

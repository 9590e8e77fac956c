#!/usr/bin/env bash
# Tries the packages in out/packages as a user would, changing nothing on this machine:
#  - the .deb unpacked into a scratch root (dpkg-deb -x): its listing, its control data, lintian,
#    its LV2 bundle loaded by lilv, its VST3 and version-2 plug-ins by JUCE's hosting, its renderer
#    run through the renderer's own tests, its Standalone app started on a private X server;
#  - the tarball unpacked: its INSTALL text, its renderer and its LV2 bundle;
#  - the Windows zip, its VST3 presets (the Linux build's), its INSTALL text and its licence text;
#    the Windows packages made again with a throwaway certificate, and their signatures checked;
#  - the Windows installer run in a private Wine prefix: silently, with the installed VST3 and its
#    presets loaded by the Windows test host, the installed renderer compared with the Linux one and
#    the app started, and page by page, each page photographed; then uninstalled, leaving nothing
#    behind;
#  - SHA256SUMS checked.
#
# usage: scripts/test-package.sh <packages dir> <linux build dir> <windows build dir>
set -euo pipefail

packages=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
windows_build=$(cd "$3" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=screen-lib.sh
. "$root_dir/scripts/screen-lib.sh"
version=$(sed -n 's/^set(VELMOR_VERSION *"\([^"]*\)").*/\1/p' "$root_dir/cmake/VelmorIdentity.cmake")
lv2_uri=$(sed -n 's/^set(VELMOR_LV2_URI *"\([^"]*\)").*/\1/p' "$root_dir/cmake/VelmorIdentity.cmake")

deb="$packages/velmor_${version}_amd64.deb"
tarball="$packages/Velmor-${version}-linux-x86_64.tar.gz"
installer="$packages/Velmor-${version}-win64-setup.exe"
zip="$packages/Velmor-${version}-win64.zip"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmor-package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=check-lib.sh
. "$root_dir/scripts/check-lib.sh"

step "checksums"
(cd "$packages" && sha256sum --check SHA256SUMS) || fail "SHA256SUMS does not match the packages"
for f in "$deb" "$tarball" "$installer" "$zip"; do
  grep -q " $(basename "$f")\$" "$packages/SHA256SUMS" || fail "SHA256SUMS does not cover $(basename "$f")"
done

step "Debian package: control data"
dpkg-deb --field "$deb" Package Version Architecture Section Depends
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libfreetype6 libasound2 libflac12; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library (computed from the libraries: '$depends')"
done

step "Debian package: contents (dpkg-deb -c)"
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | tee "$scratch/listing"
for path in ./usr/lib/vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so ./usr/lib/lv2/Velmor.lv2/manifest.ttl \
  ./usr/lib/lxvst/Velmor.so ./usr/bin/velmor ./usr/bin/velmor-render ./usr/share/applications/velmor.desktop \
  ./usr/share/icons/hicolor/256x256/apps/velmor.png ./usr/share/man/man1/velmor-render.1.gz \
  ./usr/share/man/man1/velmor.1.gz ./usr/share/doc/velmor/copyright ./usr/share/vst3/presets/Tamrik/Velmor/Dub.vstpreset; do
  grep -q " $path\$" "$scratch/listing" || fail "the package lacks $path"
done

step "Debian package: lintian"
# Errors fail the test; warnings and lesser tags are shown for the release note.
if lintian --fail-on error --display-info --tag-display-limit 0 "$deb" | tee "$scratch/lintian"; then
  [ -s "$scratch/lintian" ] || echo "lintian: no tags"
else
  fail "lintian reports errors"
fi

grep -q 'hardening-' "$scratch/lintian" && fail "lintian reports missing hardening"

step "Debian package: unpacked into a scratch root"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

step "Debian package: hardening of every binary (hardening-check)"
# Control-flow enforcement is left out of the check: the linker marks a binary only when every object
# in it is marked, and Debian 12's own C start-up files (crti.o, crtn.o) are not, so no binary built
# on it can carry the mark, whatever its own objects are compiled with.
for binary in usr/bin/velmor usr/bin/velmor-render usr/lib/vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so \
  usr/lib/lxvst/Velmor.so usr/lib/lv2/Velmor.lv2/Velmor.so; do
  hardening-check --nocfprotection "$root/$binary" || fail "$binary lacks hardening"
done
grep -q "OFL-1.1" "$root/usr/share/doc/velmor/copyright" || fail "the copyright file lacks the fonts' licence"
grep -q "Apache-2.0" "$root/usr/share/doc/velmor/copyright" || fail "the copyright file lacks Roboto's licence"
[ "$("$root/usr/bin/velmor-render" --version)" = "velmor-render $version" ] || fail "velmor-render --version"
zcat "$root/usr/share/man/man1/velmor-render.1.gz" | grep -qF -- '\-\-set' || fail "the manual page lacks the options"

LV2_PATH="$root/usr/lib/lv2" lv2info "$lv2_uri" >"$scratch/lv2info" 2>&1 || fail "lv2info cannot read the bundle"
grep -q "Velmor" "$scratch/lv2info" || fail "lv2info does not show Velmor"
run_quietly "LV2 host on the package" env VELMOR_LV2_BUNDLE="$root/usr/lib/lv2/Velmor.lv2" "$build/tests/velmor_lv2_tests"
run_quietly "VST3 and VST 2 hosts on the package" env VELMOR_VST3_BUNDLE="$root/usr/lib/vst3/Velmor.vst3" \
  VELMOR_VST3_PRESETS="$root/usr/share/vst3/presets/Tamrik/Velmor" \
  VELMOR_VST2_LIBRARY="$root/usr/lib/lxvst/Velmor.so" "$build/tests/velmor_vst3_tests"
run_quietly "renderer tests on the packaged velmor-render" env VELMOR_RENDER_BINARY="$root/usr/bin/velmor-render" \
  "$build/tests/velmor_render_tests"

# The Standalone app starts, names its version in its window title, and ends with status 0 when
# its window is closed, as a window manager asks it to when its close box is clicked.
step "Debian package: the Standalone app"
(
  start_xvfb "$scratch" 1280x720x24 || exit 1
  trap 'kill "$xvfb_pid" >/dev/null 2>&1 || true' EXIT
  "$root_dir/scripts/x11-window.py" atoms
  HOME="$scratch/home" "$root/usr/bin/velmor" >/dev/null 2>&1 &
  app_pid=$!
  app_window() {
    window=$(xdotool search --onlyvisible --name "^Velmor $version\$" 2>/dev/null | head -n 1)
    [ -n "$window" ]
  }
  if ! wait_for 120 app_window; then
    echo "FAILED: the packaged Standalone app shows no window titled 'Velmor $version' within 120 s"
    kill "$app_pid" 2>/dev/null || true
    exit 1
  fi
  echo "a window titled '$(xdotool getwindowname "$window")'"
  "$root_dir/scripts/x11-window.py" close "$window"
  if ! timeout 60 tail --pid="$app_pid" -f /dev/null; then
    echo "FAILED: the Standalone app still running 60 s after its window was closed"
    kill "$app_pid" 2>/dev/null || true
    exit 1
  fi
  status=0
  wait "$app_pid" || status=$?
  echo "exit status after its window was closed: $status"
  [ "$status" = 0 ]
) || fail "the packaged Standalone app"

step "tarball"
tar -xzf "$tarball" -C "$scratch"
top="$scratch/Velmor-${version}-linux-x86_64"
ls -F "$top"
for f in INSTALL.txt Velmor.vst3 Velmor.lv2 Velmor.so velmor velmor-render LICENSES/COPYRIGHT vst3-presets/Tamrik/Velmor/Dub.vstpreset; do
  [ -e "$top/$f" ] || fail "the tarball lacks $f"
done
for folder in "~/.vst3" "~/.lv2" "~/.lxvst" "~/.vst3/presets"; do
  grep -qF "$folder" "$top/INSTALL.txt" || fail "INSTALL.txt does not name $folder"
done
[ "$("$top/velmor-render" --version)" = "velmor-render $version" ] || fail "the tarball's velmor-render --version"
run_quietly "LV2 host on the tarball" env VELMOR_LV2_BUNDLE="$top/Velmor.lv2" "$build/tests/velmor_lv2_tests"

step "Windows zip"
unzip -l "$zip" | tee "$scratch/zip-listing"
for f in "Velmor.vst3/Contents/x86_64-win/Velmor.vst3" "Velmor.dll" "Velmor.exe" "velmor-render.exe" "LICENSE.txt" \
  "INSTALL.txt"; do
  grep -qF "Velmor-${version}-win64/$f" "$scratch/zip-listing" || fail "the zip lacks $f"
done
# The presets are the Linux build's, file for file, in the folder INSTALL.txt names, and it says
# where that folder goes: Steinberg's all-users presets folder.
linux_presets="$build/Velmor_artefacts/Release/VST3-presets/Tamrik/Velmor"
unzip -q "$zip" -d "$scratch/zip"
zip_top="$scratch/zip/Velmor-${version}-win64"
diff -r "$linux_presets" "$zip_top/VST3 Presets/Tamrik/Velmor" || fail "the zip's presets are not the Linux build's"
echo "presets in the zip: $(cd "$zip_top/VST3 Presets/Tamrik/Velmor" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
for folder in 'C:\Program Files\Common Files\VST3\' 'C:\ProgramData\VST3 Presets\Tamrik\Velmor\'; do
  grep -qF "$folder" "$zip_top/INSTALL.txt" || fail "INSTALL.txt does not name $folder"
done
grep -qv $'\r$' "$zip_top/INSTALL.txt" && fail "INSTALL.txt has lines without Windows' line ending"

step "Windows licence text"
# Plain text for a reader, not Debian's machine-readable form: Velmor's licence first, then the
# third-party notices, every copyright the Debian package names among them, and the full texts.
licence=$(unzip -p "$zip" "Velmor-${version}-win64/LICENSE.txt" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//')
head -n 8 <<<"$licence"
[ "$(head -n 1 <<<"$licence")" = "Velmor" ] || fail "the licence text does not begin with Velmor"
if grep -qE '^(Format|Upstream-Name|Files|License):' <<<"$licence"; then
  fail "the licence text has fields of Debian's copyright format"
fi
gpl_at=$(grep -n -m 1 'GNU General Public License version 3' <<<"$licence" | cut -d: -f1)
notices_at=$(grep -n -m 1 '^THIRD-PARTY NOTICES$' <<<"$licence" | cut -d: -f1)
[ -n "$gpl_at" ] && [ -n "$notices_at" ] && [ "$gpl_at" -lt "$notices_at" ] ||
  fail "the licence text does not give Velmor's GPL-3 before the third-party notices"
while read -r copyright; do
  grep -qF "Copyright $copyright" <<<"$licence" || fail "the licence text lacks 'Copyright $copyright'"
done < <(sed -n 's/^Copyright: //p' "$root/usr/share/doc/velmor/copyright")
for text in "TERMS AND CONDITIONS" "Apache License" "Open Font License"; do
  grep -qiF "$text" <<<"$licence" || fail "the licence text lacks '$text'"
done

step "Windows packages signed with a throwaway certificate"
# A self-signed certificate made for this test, with a password-protected key: every binary and the
# installer must carry its signature, and the password must not show in what packaging prints.
signing="$scratch/signing"
mkdir -p "$signing"
sign_password="test-$RANDOM-$RANDOM"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Velmor test signer $RANDOM/O=Tamrik test" \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" -passout "pass:$sign_password" 2>/dev/null
artefacts="$windows_build/Velmor_artefacts/Release"
if VELMOR_SIGN_CERT="$signing/cert.pem" VELMOR_SIGN_KEY="$signing/key.pem" VELMOR_SIGN_PASSWORD="$sign_password" \
  "$root_dir/packaging/windows/make-packages.sh" "$signing/staging" "$signing/packages" "$version" \
  "$artefacts/VST3/Velmor.vst3" "$build/Velmor_artefacts/Release/VST3-presets" \
  "$artefacts/VST/Velmor.dll" "$artefacts/Standalone/Velmor.exe" \
  "$windows_build/tools/render/velmor-render.exe" "$windows_build/resources/velmor.ico" \
  "$windows_build/packaging/wizard.bmp" "$windows_build/packaging/LICENSE.txt" >"$signing/log" 2>&1; then
  grep '^signed: ' "$signing/log" | tr '\n' ' ' && echo
else
  cat "$signing/log"
  fail "packaging with a certificate"
fi
grep -qF "$sign_password" "$signing/log" && fail "the key's password shows in the packaging log"
signed_installer="$signing/packages/$(basename "$installer")"
unzip -q "$signing/packages/$(basename "$zip")" -d "$signing/zip"
for file in "$signed_installer" "$signing/zip/Velmor-${version}-win64/"{Velmor.vst3/Contents/x86_64-win/Velmor.vst3,Velmor.dll,Velmor.exe,velmor-render.exe}; do
  "$root_dir/scripts/verify-signature.sh" "$signing/cert.pem" "$file" || fail "the signature of $(basename "$file")"
done
echo "\$ osslsigncode verify -CAfile cert.pem -in $(basename "$signed_installer")"
osslsigncode verify -CAfile "$signing/cert.pem" -in "$signed_installer" 2>&1 |
  grep -E 'Message digest algorithm  |Subject|Serial|Timestamp|Signature verification|Succeeded|Failed' || true
"$root_dir/scripts/verify-signature.sh" "$signing/cert.pem" "$installer" >/dev/null &&
  fail "the release installer, made without a certificate, carries a signature"

step "Windows installer under Wine"
VELMOR_LINUX_RENDER="$root/usr/bin/velmor-render" VELMOR_SCREENSHOTS="$root_dir/out/screenshots" \
  VELMOR_WINDOW_PROBE="$windows_build/tests/windows/velmor-window-probe.exe" VELMOR_LINUX_PRESETS="$linux_presets" \
  VELMOR_SIGNED_INSTALLER="$signed_installer" VELMOR_SIGN_TEST_CERT="$signing/cert.pem" \
  "$root_dir/scripts/test-windows-installer.sh" "$installer" "$scratch/windows" \
  "$windows_build/tests/windows/velmor-windows-host.exe" || fail "the Windows installer"

echo
if [ "$failures" -ne 0 ]; then
  echo "test-package: $failures failure(s)"
  exit 1
fi
echo "test-package: all passed"

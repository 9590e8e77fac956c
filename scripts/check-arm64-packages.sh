#!/usr/bin/env bash
# Tries the arm64 packages in out/packages on this x86-64 machine, changing nothing on it: the .deb
# and the tarball unpacked into a scratch folder, their binaries checked to be arm64 code with the
# hardening of the amd64 ones, and run under qemu-user through the arm64 build's own tests (the LV2
# host on the packaged bundle, the renderer's tests on the packaged renderer). The package's
# dependencies, computed by dpkg-shlibdeps from the arm64 libraries, must name the same packages as
# the amd64 package's.
#
# usage: scripts/check-arm64-packages.sh <packages dir> <arm64 build dir>
set -euo pipefail

packages=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^set(VELMOR_VERSION *"\([^"]*\)").*/\1/p' "$root_dir/cmake/VelmorIdentity.cmake")
lv2_uri=$(sed -n 's/^set(VELMOR_LV2_URI *"\([^"]*\)").*/\1/p' "$root_dir/cmake/VelmorIdentity.cmake")

deb="$packages/velmor_${version}_arm64.deb"
amd64_deb="$packages/velmor_${version}_amd64.deb"
tarball="$packages/Velmor-${version}-linux-aarch64.tar.gz"
# The arm64 loader and libraries are the build machine's multiarch ones.
qemu=(qemu-aarch64-static -L /)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmor-arm64-package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=check-lib.sh
. "$root_dir/scripts/check-lib.sh"
# A script that starts an arm64 program under qemu, for the tests that start the program themselves.
emulated() {
  local script="$scratch/emulated-$(basename "$1")"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${qemu[*]}" "$1" >"$script"
  chmod +x "$script"
  echo "$script"
}
# Every ELF file under a folder must be 64-bit ARM code.
expect_arm64_code() {
  local found=0
  while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; then
      found=$((found + 1))
      machine=$(readelf -h "$f" | sed -n 's/^ *Machine: *//p')
      [ "$machine" = "AArch64" ] || fail "${f#"$1"/} is built for '$machine', not AArch64"
    fi
  done < <(find "$1" -type f -print0)
  echo "$found ELF files, all AArch64"
  [ "$found" -ge 5 ] || fail "fewer binaries than the five deliverables under ${1#"$scratch"/}"
}

step "checksums"
(cd "$packages" && sha256sum --check SHA256SUMS) || fail "SHA256SUMS does not match the packages"
for f in "$deb" "$tarball"; do
  grep -q " $(basename "$f")\$" "$packages/SHA256SUMS" || fail "SHA256SUMS does not cover $(basename "$f")"
done

step "Debian package: control data"
dpkg-deb --field "$deb" Package Version Architecture Section Depends
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb --field "$deb" Architecture)" = "arm64" ] || fail "the package's architecture is not arm64"
# The package names alone: versions may differ between the two architectures' builds.
depends_names() { dpkg-deb --field "$1" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | sort -u; }
depends_names "$deb" >"$scratch/arm64-depends"
grep -qx libc6 "$scratch/arm64-depends" || fail "Depends lacks libc6"
grep -q -- '-arm64-cross' "$scratch/arm64-depends" && fail "Depends names a cross-compiling package"
if [ -f "$amd64_deb" ]; then
  depends_names "$amd64_deb" >"$scratch/amd64-depends"
  diff "$scratch/amd64-depends" "$scratch/arm64-depends" ||
    fail "the arm64 package depends on other packages than the amd64 one"
fi

step "Debian package: contents"
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$scratch/listing"
for path in ./usr/lib/vst3/Velmor.vst3/Contents/aarch64-linux/Velmor.so ./usr/lib/lv2/Velmor.lv2/manifest.ttl \
  ./usr/lib/lxvst/Velmor.so ./usr/bin/velmor ./usr/bin/velmor-render ./usr/share/man/man1/velmor-render.1.gz \
  ./usr/share/doc/velmor/copyright; do
  grep -q " $path\$" "$scratch/listing" || fail "the package lacks $path"
done
grep -q "x86_64" "$scratch/listing" && fail "the package holds an x86-64 path"

step "Debian package: lintian"
if lintian --fail-on error --display-info --tag-display-limit 0 "$deb" | tee "$scratch/lintian"; then
  [ -s "$scratch/lintian" ] || echo "lintian: no tags"
else
  fail "lintian reports errors"
fi
grep -q 'hardening-' "$scratch/lintian" && fail "lintian reports missing hardening"

step "Debian package: unpacked"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
expect_arm64_code "$root"
# As on amd64, control-flow protection is left out of hardening-check: Debian 12's C start-up files
# carry no branch-protection mark, so the linker marks no binary, whatever its own objects have.
for binary in usr/bin/velmor usr/bin/velmor-render usr/lib/vst3/Velmor.vst3/Contents/aarch64-linux/Velmor.so \
  usr/lib/lxvst/Velmor.so usr/lib/lv2/Velmor.lv2/Velmor.so; do
  hardening-check --nocfprotection "$root/$binary" >"$scratch/hardening" 2>&1 || {
    cat "$scratch/hardening"
    fail "$binary lacks hardening"
  }
done
echo "hardening-check: every binary hardened"
if [ -d "$build/Velmor_artefacts/Release/LV2/Velmor.lv2" ]; then
  for ttl in "$build"/Velmor_artefacts/Release/LV2/Velmor.lv2/*.ttl; do
    cmp -s "$ttl" "$root/usr/lib/lv2/Velmor.lv2/$(basename "$ttl")" || fail "the package's $(basename "$ttl") is not the build's"
  done
fi
[ "$("${qemu[@]}" "$root/usr/bin/velmor-render" --version)" = "velmor-render $version" ] ||
  fail "velmor-render --version under qemu"
LV2_PATH="$root/usr/lib/lv2" lv2info "$lv2_uri" >"$scratch/lv2info" 2>&1 || fail "lv2info cannot read the bundle"
run_quietly "LV2 host on the package (qemu)" env VELMOR_LV2_BUNDLE="$root/usr/lib/lv2/Velmor.lv2" \
  "${qemu[@]}" "$build/tests/velmor_lv2_tests"
run_quietly "renderer tests on the packaged velmor-render (qemu)" \
  env VELMOR_RENDER_BINARY="$(emulated "$root/usr/bin/velmor-render")" "${qemu[@]}" "$build/tests/velmor_render_tests"

step "tarball"
tar -xzf "$tarball" -C "$scratch"
top="$scratch/Velmor-${version}-linux-aarch64"
ls -F "$top"
for f in INSTALL.txt Velmor.vst3/Contents/aarch64-linux/Velmor.so Velmor.lv2 Velmor.so velmor velmor-render \
  LICENSES/COPYRIGHT; do
  [ -e "$top/$f" ] || fail "the tarball lacks $f"
done
expect_arm64_code "$top"
[ "$("${qemu[@]}" "$top/velmor-render" --version)" = "velmor-render $version" ] ||
  fail "the tarball's velmor-render --version under qemu"
run_quietly "LV2 host on the tarball (qemu)" env VELMOR_LV2_BUNDLE="$top/Velmor.lv2" \
  "${qemu[@]}" "$build/tests/velmor_lv2_tests"

echo
if [ "$failures" -ne 0 ]; then
  echo "arm64 packages: $failures check(s) FAILED"
  exit 1
fi
echo "arm64 packages: all checks passed"

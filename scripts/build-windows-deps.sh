#!/usr/bin/env bash
# Builds the libraries JUCE compiles against, for 64-bit Windows, into a prefix the Windows build
# searches: the image decoders of its graphics module, and libFLAC, which the renderer reads and
# writes FLAC files with. Debian's JUCE has its bundled copies removed and Debian ships no mingw
# builds of them, so they come from Debian's own source packages (with Debian's patches applied),
# fetched through a private source list that leaves the machine's apt configuration untouched.
# zlib comes from libz-mingw-w64-dev.
#
# usage: scripts/build-windows-deps.sh <folder>   (fills <folder>/prefix; a library already built
# there is not built again)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$out/prefix"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mirror=${VELMOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=${VELMOR_DEBIAN_SUITE:-bookworm}
jobs=${JOBS:-2}

# One mark per library, so that a prefix made before a library joined the list gains just that one.
# A prefix from before the marks carries one for the two image decoders.
if [ -f "$prefix/.complete" ]; then
  touch "$prefix/.built-libpng" "$prefix/.built-libjpeg-turbo"
  rm "$prefix/.complete"
fi
missing=()
for library in libpng libjpeg-turbo flac; do
  [ -f "$prefix/.built-$library" ] || missing+=("$library")
done
[ ${#missing[@]} -gt 0 ] || exit 0
wanted() { [[ " ${missing[*]} " == *" $1 "* ]]; }

# Only the main archive: the security archive's index can name a version its pool does not hold.
apt_dir="$out/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"
echo "deb-src $mirror $suite main" >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq

fetch() { # <source package> <folder name>
  local package=$1 folder=$2
  if [ ! -d "$out/src/$folder" ]; then
    (cd "$out/src" && rm -f "${package}"_* && apt-get "${apt_options[@]}" source --download-only -qq "$package" &&
      dpkg-source --no-check -x "${package}"_*.dsc "$folder" >/dev/null)
  fi
}
wanted libpng && fetch libpng1.6 libpng
wanted libjpeg-turbo && fetch libjpeg-turbo libjpeg-turbo
wanted flac && fetch flac flac

build() { # <folder name> <cmake options...>
  local folder=$1
  shift
  cmake -S "$out/src/$folder" -B "$out/build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    "$@" >"$out/build-$folder.log" 2>&1 || { cat "$out/build-$folder.log"; exit 1; }
  cmake --build "$out/build/$folder" -j "$jobs" >>"$out/build-$folder.log" 2>&1 || { tail -40 "$out/build-$folder.log"; exit 1; }
  cmake --install "$out/build/$folder" >>"$out/build-$folder.log" 2>&1
}

if wanted libpng; then
  build libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
  touch "$prefix/.built-libpng"
fi

if wanted libjpeg-turbo; then
  # No SIMD: that part needs nasm, and the editor decodes no JPEG at all; JUCE only needs to link.
  build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  # JUCE's loader asks for the library's internal declarations too, as Debian's -dev package has them.
  cp "$out/src/libjpeg-turbo/jpegint.h" "$prefix/include/"
  # jconfig.h leaves "boolean" to windows.h's rpcndr.h when that came first, but JUCE includes
  # jpeglib.h inside a namespace of its own and looks for it there: declare it unconditionally (the
  # same unsigned char either way, so the library's interface is unchanged).
  sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
  grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
  touch "$prefix/.built-libjpeg-turbo"
fi

# The library only: no Ogg container (the renderer reads plain FLAC files), no programs or C++ API.
if wanted flac; then
  build flac -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF
  touch "$prefix/.built-flac"
fi

echo "Windows libraries built in $prefix"

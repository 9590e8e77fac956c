#!/usr/bin/env bash
# Installs, with apt-get, exactly the Debian packages that building and testing Velmor need.
# Idempotent: packages already present are skipped, and nothing runs when all are there.
# Works as root or through sudo. With the argument "windows", installs what cross-building the
# Windows plug-ins and testing them under Wine need instead; with "arm64", what cross-building the
# Linux deliverables for arm64 and testing them under qemu need; with "package", what making and
# checking the packages needs; with "hosts", the hosts that tests/hosts loads the LV2 plug-in in.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache
  # JUCE 7 and what its modules link against on Linux
  juce-modules-source ladspa-sdk
  # the version-2 plug-in interface as declared by FST
  fst-dev
  # the Standalone app's JACK support compiles against JACK's headers (it loads libjack at run time)
  libjack-jackd2-dev
  libasound2-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  # tests and benchmarks; clang and its runtimes for the fuzzer
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  lilv-utils liblilv-dev lv2-dev libsndfile1-dev
  # outside LV2 hosts for make test (lv2file, and GStreamer's lv2 element with what reads and
  # writes WAV files around it), and lv2_validate's Turtle checker
  lv2file sordi python3
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # the Standalone app on a private JACK server (dummy driver), with jack_lsp to wait for its ports
  jackd2
  # the peer the engine benchmark measures itself against
  lsp-plugins-lv2
  xvfb xauth x11-utils matchbox-window-manager imagemagick
  # the editor's on-screen tests capture the window and drive the pointer through the X server
  libxtst-dev
  # make screenshot: rests the pointer on a knob to show its value, and publishes a desktop scale of
  # 200 % to the app through XSETTINGS
  xdotool xsettingsd
)

if [ "${1:-}" = "windows" ]; then
  packages=(
    cmake ninja-build pkg-config ccache juce-modules-source fst-dev libgtest-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    # libpng and libjpeg are built from Debian's source packages
    dpkg-dev
    wine64 xvfb xauth x11-utils xdotool imagemagick
    # the Windows icon (.ico) of the app, the installer and the uninstaller, made from the artwork PNGs
    icoutils
  )
fi

# make arm64 and make test-arm64: the aarch64 cross compilers, the arm64 builds of the libraries the
# Linux build links (their :arm64 development packages, installed beside the build machine's own),
# and qemu-user, which runs the arm64 tests here. The build machine's JUCE package provides the
# module sources and juceaide, which runs natively while building; lv2_validate (lilv-utils) checks
# the arm64 bundle's Turtle files as it does the x86-64 one's.
arm64_libraries=(
  libasound2-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev libjack-jackd2-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libxtst-dev libgtest-dev liblilv-dev lv2-dev libsndfile1-dev
)
if [ "${1:-}" = "arm64" ]; then
  packages=(cmake ninja-build pkg-config ccache juce-modules-source fst-dev crossbuild-essential-arm64
    qemu-user-static lilv-utils sordi python3 "${arm64_libraries[@]/%/:arm64}")
fi

# make package and make test-package: the manual pages, dpkg-shlibdeps, the Windows installer's
# compiler, the Debian package checker and hardening-check (devscripts), and the Authenticode signer
# with openssl, which makes the test's throwaway certificate.
if [ "${1:-}" = "package" ]; then
  packages=(help2man dpkg-dev nsis lintian file unzip devscripts osslsigncode openssl)
fi

# make test-hosts: Debian's own LV2 hosts, run headless by tests/hosts. lv2file, lv2proc and jalv (on a
# dummy JACK server) are the plain command-line hosts; Ardour (through its Lua session tool),
# Audacity (through its scripting pipe) and Qtractor are the workstations users load Velmor in.
# Xvfb gives the workstations a display (xdotool waits for their windows, imagemagick's import takes
# screenshots); python3 reads and writes the test WAV files. The scripts build small helpers of their
# own with gcc: a probe plug-in (lv2-dev), Qtractor's stand-in sequencer (libasound2-dev) and a JACK
# file player and recorder for jalv (libjack-jackd2-dev); jack_session_notify and jack_transport,
# which drive Qtractor, come with jackd2's example clients.
if [ "${1:-}" = "hosts" ]; then
  packages=(lv2file lv2proc jalv jackd2 ardour audacity qtractor lilv-utils xvfb xauth xdotool imagemagick python3
    gcc lv2-dev libasound2-dev libjack-jackd2-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The :arm64 packages come from the arm64 half of Debian's archive, which apt reads only once dpkg
# knows the architecture; the update below then fetches its lists.
if [ "${1:-}" = "arm64" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

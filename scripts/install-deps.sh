#!/usr/bin/env bash
# Installs the Debian packages that are missing; skips what is present. Quiet unless something
# goes wrong. Run as root (or with sudo available).
#
#   install-deps.sh          everything: building, running, testing, benchmarks, the Windows build
#   install-deps.sh build    only what building and running the Linux program needs
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  # the icon tool
  zlib1g-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
  # fuzzing (scripts/fuzz.sh): clang 19 with libFuzzer and the sanitizer run times
  clang-19 libclang-rt-19-dev
  xvfb xauth x11-utils xdotool wmctrl openbox python3-xlib
  # media playback in the web view (the autoplay tests play a WAV tone)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  openssl iproute2 util-linux ca-certificates
  # Windows cross-build, its image checks and its tests under Wine
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3-pefile wine wine64 imagemagick
)

packages=("${build_packages[@]}")
[[ ${1:-} == build ]] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

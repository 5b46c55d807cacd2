#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips what is present.
# Run as root (or with sudo available). Quiet unless something goes wrong.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
  # fuzzing (scripts/fuzz.sh): clang 19 with libFuzzer and the sanitizer run times
  clang-19 libclang-rt-19-dev
  xvfb xauth x11-utils xdotool wmctrl openbox python3-xlib
  openssl iproute2 util-linux ca-certificates
  # icon files
  zlib1g-dev
  # Windows cross-build, its image checks and its tests under Wine
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3-pefile wine wine64 imagemagick
)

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

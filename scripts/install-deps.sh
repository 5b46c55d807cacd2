#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tavelo desktop need, skipping those
# already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev nlohmann-json3-dev zlib1g-dev
  # Windows cross-build and its checks
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3-pefile
  # Windows tests: the cross-built program under Wine on a virtual X display
  wine wine64 xvfb xdotool x11-utils util-linux
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

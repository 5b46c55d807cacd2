#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tavelo desktop needs, quietly,
# skipping those already present.
set -euo pipefail

packages=(
  # build and unit tests
  cmake ninja-build g++ pkg-config nlohmann-json3-dev libgtest-dev
  # benchmarks (bench/)
  libbenchmark-dev libcurl4-openssl-dev
  # fuzzing (scripts/fuzz.sh): clang 19 with libFuzzer and the sanitizer run times
  clang-19 libclang-rt-19-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then exit 0; fi

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

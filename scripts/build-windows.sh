#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-windows/ (or the folder given):
# build-windows/src/tavelo.exe, plus what the Windows tests use (tavelo-bad-address.exe and the
# fake WebView2Loader.dll).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

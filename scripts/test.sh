#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Starts its own X server
# (Xvfb) for the tests that open real windows; needs no display and no network.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build.sh")

# A private X server for the tests that need a display; the end-to-end tests start their own.
source "$root/scripts/xvfb.sh"
start_xvfb
trap stop_xvfb EXIT

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# Fuzz targets (clang-19 with AddressSanitizer and UndefinedBehaviorSanitizer), a bounded run each.
"$root/scripts/fuzz.sh" "${TAVELO_FUZZ_SECONDS:-60}"

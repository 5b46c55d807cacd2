#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the three CTest tiers (unit,
# e2e, windows), then each fuzz target for a bounded time. Needs root and no display and no
# network: each test that needs an X server starts its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build.sh")

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# Fuzz targets (clang-19 with AddressSanitizer and UndefinedBehaviorSanitizer), a bounded run each.
"$root/scripts/fuzz.sh" "${TAVELO_FUZZ_SECONDS:-60}"

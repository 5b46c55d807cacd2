#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Starts its own X server
# (Xvfb) for the tests that open real windows; needs no display and no network.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# A private X server for this run; Xvfb picks a free display number and writes it to a file.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number_file"' EXIT
display=
for _ in $(seq 100); do
  display=$(tr -d '[:space:]' <"$number_file")
  [[ -n "$display" ]] && break
  sleep 0.1
done
[[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# Fuzz targets (clang-19 with AddressSanitizer and UndefinedBehaviorSanitizer), a bounded run each.
"$root/scripts/fuzz.sh" "${TAVELO_FUZZ_SECONDS:-60}"

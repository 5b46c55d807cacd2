#!/usr/bin/env bash
# Builds and runs the benchmarks: context construction, URL parsing beside libcurl, one bridge
# call (the shell's share, and the round trip from the page and back), and start-up
# to first paint beside a minimal GTK + WebKitGTK program (needs root for its private network
# namespace).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
"$build/bench/context_bench" --benchmark_min_time=0.5
"$build/bench/url_bench" --benchmark_min_time=0.5
"$build/bench/bridge_bench" --benchmark_min_time=0.5
TAVELO_BUILD="$build" /usr/bin/python3 "$root/bench/startup.py"
TAVELO_BUILD="$build" /usr/bin/python3 "$root/bench/bridge_roundtrip.py"

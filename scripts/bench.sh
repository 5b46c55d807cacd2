#!/usr/bin/env bash
# Builds and runs the benchmarks: context construction, URL parsing beside libcurl, one bridge
# call (the shell's share, and the round trip from the page and back), and start-up
# to first paint beside a minimal GTK + WebKitGTK program (needs root for its private network
# namespace).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build.sh")

"$build/bench/context_bench" --benchmark_min_time=0.5
"$build/bench/url_bench" --benchmark_min_time=0.5
"$build/bench/bridge_bench" --benchmark_min_time=0.5
TAVELO_BUILD="$build" /usr/bin/python3 "$root/bench/startup.py"
TAVELO_BUILD="$build" /usr/bin/python3 "$root/bench/bridge_roundtrip.py"

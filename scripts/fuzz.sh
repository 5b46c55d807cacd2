#!/usr/bin/env bash
# Builds every libFuzzer target registered in fuzz/CMakeLists.txt with clang-19, in a build
# directory of its own, and runs each one for a bounded time. Exits non-zero when a target
# crashes or finds a fault (its reproducer is left in <build>/artifacts/<target>/).
#
# Usage: scripts/fuzz.sh [seconds per target, default 60]
# Environment: FUZZ_BUILD_DIR (default <root>/build-fuzz), FUZZ_CC / FUZZ_CXX (default clang-19 /
# clang++-19), FUZZ_JOBS (parallel build jobs).
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cc="${FUZZ_CC:-clang-19}"
cxx="${FUZZ_CXX:-clang++-19}"

generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzzers ${FUZZ_JOBS:+--parallel "$FUZZ_JOBS"}

mapfile -t targets < <(grep -v '^$' "$build/fuzz/fuzzers.txt")
# A fuzz source that is not registered would never run; refuse rather than skip it.
for source in "$root"/fuzz/*_fuzz.cpp; do
  name="$(basename "$source" .cpp)"
  if ! printf '%s\n' "${targets[@]}" | grep -qx "$name"; then
    echo "fuzz/$name.cpp is not registered in fuzz/CMakeLists.txt" >&2
    exit 1
  fi
done

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  seeds="$root/fuzz/seeds/$target.txt"
  if [[ -f "$seeds" && -z "$(ls -A "$corpus")" ]]; then
    n=0
    while IFS= read -r line || [[ -n "$line" ]]; do
      printf '%s' "$line" >"$corpus/seed-$n"
      n=$((n + 1))
    done <"$seeds"
  fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [[ -f "$root/fuzz/$target.dict" ]]; then options+=(-dict="$root/fuzz/$target.dict"); fi
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "${options[@]}" "$corpus"; then
    echo "== $target FAILED; reproducers in $artifacts" >&2
    status=1
  fi
done
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds Tavelo desktop (build-run/, without the tests) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-run" --target tavelo
exec "$root/build-run/src/tavelo"

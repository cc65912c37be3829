#!/usr/bin/env bash
# Sets up the machine, builds the project and runs the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build-demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
"$build/cli/tirvane" --version
"$build/cli/tirvane" --help

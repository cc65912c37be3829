#!/usr/bin/env bash
# Sets up the machine, builds the project, builds the demo database file from
# T-SQL table definitions, stores the example procedures in it and runs them;
# then shows the navigation bar demo (a window when a display is present,
# otherwise a screenshot of its classic and flat looks side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build-demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$build/demo"
bash "$root/examples/orders/demo.sh" "$build/cli/tirvane" "$build/demo/orders.db"

say() { printf '\n== %s\n' "$*"; }
barDemo="$build/lumeth/lumeth-demo"
if [ -x "$barDemo" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    say "Starting the navigation bar demo"
    "$barDemo"
  else
    say "No display: rendering the navigation bar demo to a picture"
    "$barDemo" --screenshot "$build/lumeth-demo.png" --both-looks
  fi
fi

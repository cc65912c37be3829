#!/usr/bin/env bash
# The README's demo database: built and its procedures run with the tool.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(bash "$source_dir/examples/orders/demo.sh" "$build/cli/tirvane" "$work/orders.db")
for expected in "Sales from February to March 2003" "O'Malley Tools" "Credit by city"; do
  grep -qF "$expected" <<< "$out" || { echo "$out"; echo "missing: $expected"; exit 1; }
done
echo "demo database built and its procedures ran"

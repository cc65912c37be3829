#!/usr/bin/env bash
# The README's demo database: built and its procedures run with the tool.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(bash "$source_dir/examples/demo/run.sh" "$build/cli/tirvane" "$work/orders.db")
grep -q 'Chidi Okafor' <<< "$out" || { echo "$out"; echo "GetCustomersByCity gave no row"; exit 1; }
grep -q 'No open orders' <<< "$out" || { echo "$out"; echo "GetOpenOrders ELSE branch missing"; exit 1; }
grep -q '"TOTAL": 19.99' <<< "$out" || { echo "$out"; echo "AddOrder's row missing"; exit 1; }
echo "demo database built and its procedures ran"

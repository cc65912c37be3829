#!/usr/bin/env bash
# lumeth-demo without a display: --help, option errors, --screenshot on the
# offscreen platform (plain and with --load of a saved bar, a broken file
# and a missing one) and --event-log. The screenshots are kept in
# BUILD_DIR/tests/lumeth_demo/.
#
# Usage: lumeth_demo.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
demo="$build/lumeth/lumeth-demo"
out="$build/tests/lumeth_demo"

if [ ! -x "$demo" ]; then
  if grep -q '^TL_BUILD_LUMETH:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "SKIP: the navigation bar is not built here (TL_BUILD_LUMETH=OFF)"
    exit 77
  fi
  echo "FAIL: $demo is missing"
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

fail() {
  echo "FAIL: $*"
  [ -f "$work/err" ] && cat "$work/err"
  exit 1
}

# Runs the demo with no display at all; sets $status.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$demo" "$@" >"$work/out" 2>"$work/err" || status=$?
}

# "WIDTHxHEIGHT" of a PNG file, or nothing when it is not one.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || return 0
  od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4) "x" ($5*16777216 + $6*65536 + $7*256 + $8) }'
}

run --help
[ "$status" -eq 0 ] && grep -q -- '--screenshot <FILE>' "$work/out" || fail "--help"
run --no-such-option
[ "$status" -eq 2 ] && grep -q "Unknown option 'no-such-option'" "$work/err" || fail "an unknown option gives status $status"
run stray-argument
[ "$status" -eq 2 ] && grep -q 'unexpected argument stray-argument' "$work/err" || fail "a stray argument gives status $status"
run --load ""
[ "$status" -eq 2 ] && grep -q 'empty file name after --load' "$work/err" || fail "an empty file name gives status $status"
run --screenshot
[ "$status" -eq 2 ] || fail "--screenshot without a file gives status $status"

run --screenshot "$out/plain.png"
[ "$status" -eq 0 ] || fail "--screenshot gives status $status"
grep -q "screenshot written to $out/plain.png" "$work/out" || fail "--screenshot does not say where"
[ "$(png_size "$out/plain.png")" = "660x460" ] || fail "plain.png is '$(png_size "$out/plain.png")'"

# A bar saved by hand in the demo's file format.
cat >"$work/two.bar" <<'EOF'
# lumeth property bag 1
MenusMax=int:2
MenuCaption1=str:Alpha
MenuItemsMax1=int:2
MenuItemCaption11=str:First
MenuItemCaption12=str:Second
MenuCaption2=str:Beta
MenuStartup=int:2
OLE_Allowed=bool:true
EOF
run --load "$work/two.bar" --event-log "$out/load.log" --screenshot "$out/loaded.png"
[ "$status" -eq 0 ] || fail "--load gives status $status"
grep -qx "# loaded $work/two.bar" "$out/load.log" || fail "the log does not note the load"
[ "$(png_size "$out/loaded.png")" = "660x460" ] || fail "loaded.png is '$(png_size "$out/loaded.png")'"
cmp -s "$out/plain.png" "$out/loaded.png" && fail "the loaded bar looks like the built-in one"

# Bytes that are no saved bar load as an empty bag: the default bar.
head -c 4096 /dev/urandom >"$work/noise.bar"
run --load "$work/noise.bar" --screenshot "$out/noise.png"
[ "$status" -eq 0 ] || fail "--load of noise gives status $status"

run --load "$work/missing.bar" --screenshot "$out/missing.png"
[ "$status" -eq 1 ] && grep -q "cannot read $work/missing.bar" "$work/err" || fail "--load of a missing file gives status $status"
run --event-log "$work/no/such/dir/events.log" --screenshot "$out/nolog.png"
[ "$status" -eq 1 ] && grep -q "cannot write" "$work/err" || fail "an unwritable event log gives status $status"
run --screenshot "$work/no/such/dir/shot.png"
[ "$status" -eq 1 ] || fail "an unwritable screenshot gives status $status"
echo "OK: screenshots in $out"

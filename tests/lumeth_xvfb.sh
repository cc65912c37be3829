#!/usr/bin/env bash
# The navigation bar in a real X window: starts lumeth-demo under Xvfb,
# clicks a menu button, the first menu's button, an item, the down arrow
# and the item again with xdotool, drags the current item onto the demo's
# drop box, takes a screenshot and checks from the demo's event log that
# the events arrived in order. The screenshot and the log are kept in
# BUILD_DIR/tests/lumeth_xvfb/. Skips (exit 77) only when Xvfb is missing.
#
# Usage: lumeth_xvfb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
demo="$build/lumeth/lumeth-demo"
out="$build/tests/lumeth_xvfb"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
if [ ! -x "$demo" ]; then
  if grep -q '^TL_BUILD_LUMETH:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "SKIP: the navigation bar is not built here (TL_BUILD_LUMETH=OFF)"
    exit 77
  fi
  echo "FAIL: $demo is missing"
  exit 1
fi
command -v xdotool >/dev/null 2>&1 || { echo "FAIL: xdotool is not installed"; exit 1; }

mkdir -p "$out"
rm -f "$out/screen.png" "$out/events.log" "$out/demo.out"
work=$(mktemp -d)
xvfb_pid=""
demo_pid=""
cleanup() {
  for pid in $demo_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $demo_pid $xvfb_pid; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$out/events.log" ] && { echo "--- event log"; grep -v '^MouseMove' "$out/events.log" || true; }
  [ -f "$out/demo.out" ] && { echo "--- demo output"; tail -20 "$out/demo.out"; }
  exit 1
}

# Xvfb picks a free display and writes its number to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report a display within 10 s"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=detect_leaks=0
unset WAYLAND_DISPLAY

log="$out/events.log"
"$demo" --event-log "$log" --snapshot-on-signal "$out/screen.png" >"$out/demo.out" 2>&1 &
demo_pid=$!

# Waits until the log has a line matching the extended regular expression.
wait_for() {
  local pattern=$1
  for _ in $(seq 300); do
    grep -Eq -- "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended while waiting for: $pattern"
    sleep 0.1
  done
  fail "no line matching '$pattern' within 30 s"
}

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^lumeth demo$' | head -n1) ||
  fail "the demo window did not appear"
wait_for '^# ready '
ready=$(grep -m1 '^# ready ' "$log")
IFS=, read -r bx by bw bh <<<"$(sed -E 's/.* bar=([0-9,]+) .*/\1/' <<<"$ready")"
menus=$(sed -E 's/.* menus=([0-9]+).*/\1/' <<<"$ready")
IFS=, read -r dx dy dw dh <<<"$(sed -E 's/.* drop=([0-9,]+).*/\1/' <<<"$ready")"
[ "$menus" -ge 2 ] || fail "the demo bar has $menus menus"

# Places on the bar, in window coordinates, from its layout: buttons 18
# pixels high, the first item's icon 14 pixels under the open menu's
# button, the down arrow's 16 x 16 square 6 pixels from the right edge and
# 8 pixels above the first bottom button.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.5  # more than a double-click interval apart
}
item1_x=$((bx + bw / 2)); item1_y=$((by + 48))
menu2_y=$((by + bh - (menus - 1) * 18 + 9))
arrow_x=$((bx + bw - 14)); arrow_y=$((by + bh - 6 - 18 * menus + 8))

click "$item1_x" "$menu2_y";           wait_for '^MenuClick MenuNumber=2$'
click "$item1_x" $((by + 9));          wait_for '^MenuClick MenuNumber=1$'
click "$item1_x" "$item1_y";           wait_for '^MenuItemClick MenuNumber=1 MenuItem=1$'
click "$arrow_x" "$arrow_y";           wait_for "^MouseMove Button=0 Shift=0 x=$((arrow_x - bx)) y=$((arrow_y - by))\$"
click "$item1_x" "$item1_y";           wait_for '^MenuItemClick MenuNumber=1 MenuItem=2$'

# Drag the current item (the one just clicked) onto the drop box.
xdotool mousemove --window "$window" "$item1_x" "$item1_y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$window" $((item1_x + step * (dx + dw / 2 - item1_x) / 8)) \
    $((item1_y + step * (dy + dh / 2 - item1_y) / 8))
  sleep 0.1
done
xdotool mouseup 1
wait_for '^OLECompleteDrag '

# The keyboard alone: the bar kept the focus from the clicks. Open menu 2,
# go to its first item and click it with Enter, then go back to menu 1.
xdotool key ctrl+Next;                 wait_for '^MenuClick MenuNumber=2$'
xdotool key Down Home Return;          wait_for '^MenuItemClick MenuNumber=2 MenuItem=1$'
xdotool key ctrl+Prior;                wait_for '^MenuClick MenuNumber=1$'

kill -USR1 "$demo_pid"
wait_for '^# snapshot '
kill -TERM "$demo_pid"
status=0
for _ in $(seq 100); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
wait "$demo_pid" || status=$?
demo_pid=""
[ "$status" -eq 0 ] || fail "the demo exited with status $status"

# The events, moves and drag-overs left out, in the order raised.
expected="BeforeMenuClick MenuNumber=1
BeforeMenuClick2 OldMenuNumber=1 NewMenuNumber=2 bCancel=false
MenuClick MenuNumber=2
BeforeMenuClick MenuNumber=2
BeforeMenuClick2 OldMenuNumber=2 NewMenuNumber=1 bCancel=false
MenuClick MenuNumber=1
MenuItemClick MenuNumber=1 MenuItem=1
MenuItemClick MenuNumber=1 MenuItem=2
OLEStartDrag Data=[text/plain] Text=\"OUTLOOK_BM\\r\\nOutbox\\r\\nmail:outbox\" AllowedEffects=1
# dropped on the box: OUTLOOK_BM\\r\\nOutbox\\r\\nmail:outbox
OLECompleteDrag Effect=1
BeforeMenuClick MenuNumber=1
BeforeMenuClick2 OldMenuNumber=1 NewMenuNumber=2 bCancel=false
MenuClick MenuNumber=2
MenuItemClick MenuNumber=2 MenuItem=1
BeforeMenuClick MenuNumber=2
BeforeMenuClick2 OldMenuNumber=2 NewMenuNumber=1 bCancel=false
MenuClick MenuNumber=1"
# Widget events (paints, resizes, buttons, keys) vary with the server and
# are counted apart.
actual=$(grep -Ev '^(MouseMove|OLEDragOver|Paint$|Resize$|Show$|Hide$|Mouse(Down|Up) |Click$|DblClick$|Key(Down|Press|Up) |# (ready|snapshot))' "$log")
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  fail "the events differ from the expected order"
fi
# Every item click is followed by the move to (0, 0) that clears its frame.
awk '/^MenuItemClick/ { want = 1; next } want && !/^MouseMove Button=0 Shift=0 x=0 y=0$/ { exit 1 } { want = 0 }' "$log" ||
  fail "an item click is not followed by MouseMove at (0, 0)"
grep -q '^OLEDragOver .* State=1$' "$log" || fail "the drag never left the bar (no OLEDragOver with State=1)"
# Five clicks of the left button on the bar; the keys went to the bar.
[ "$(grep -c '^Click$' "$log")" -ge 5 ] || fail "fewer than five Click events"
grep -q '^KeyDown KeyCode=36 ' "$log" || fail "no KeyDown for Home"
grep -q '^Show$' "$log" && grep -q '^Paint$' "$log" || fail "no Show or Paint event"

# The screenshot: a PNG of the whole 1024 x 768 screen.
[ "$(head -c 8 "$out/screen.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "screen.png is not a PNG"
size=$(od -An -tu1 -j16 -N8 "$out/screen.png" | awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4) "x" ($5*16777216 + $6*65536 + $7*256 + $8) }')
[ "$size" = "1024x768" ] || fail "screen.png is $size"
echo "OK: events in order; screenshot and log in $out"

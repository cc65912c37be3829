#!/usr/bin/env bash
# The tool's newdb and sql subcommands on a real database file: creation and
# its journal mode, statements, the three output forms, errors on standard
# error and a file another process keeps locked.
set -euo pipefail
build=$1
tool="$build/cli/tirvane"
source "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
db="$work/test.mdb"

"$tool" newdb "$db" > /dev/null
check "newdb creates the procedure table" "spName,spSQL" \
  "$("$tool" sql "$db" "SELECT * FROM _zarn_StoredProcs" --format csv | tr -d '\r')"

set +e
"$tool" newdb "$db" > /dev/null 2> "$work/err"
rc=$?
set -e
check "newdb refuses an existing file" "1 1" "$rc $(grep -c '0x80040E17' "$work/err")"

"$tool" sql "$db" "CREATE TABLE T ([ID] COUNTER, [Name] TEXT(20), [Born] DATETIME, [Ok] YESNO)" > /dev/null
"$tool" sql "$db" "INSERT INTO T ([Name], [Born], [Ok]) VALUES ('a, \"b\"', #1/2/2003#, True)" > /dev/null
"$tool" sql "$db" "INSERT INTO T ([Name]) VALUES ('two' & Chr(10) & 'lines')" > /dev/null

check "table output" "$(printf 'ID | Name   | Ok\n---+--------+-----\n1  | a, "b" | True\n(1 row)')" \
  "$("$tool" sql "$db" "SELECT [ID], [Name], [Ok] FROM T WHERE [ID] = 1")"

check "csv output with header and quoting" \
  "$(printf 'ID,Name,Born,Ok\r\n1,"a, ""b""",2003-01-02 00:00:00,True\r\n2,"two\nlines",,\r\nx')" \
  "$("$tool" sql "$db" "SELECT * FROM T ORDER BY [ID]" --format csv; printf x)"
# (the x keeps the last line end from being cut by the command substitution)

check "json output: one array of result sets" \
  "$(printf '[[\n  {"ID": 1, "Born": "2003-01-02 00:00:00", "Ok": true}\n],[\n  {"n": 2}\n]]')" \
  "$("$tool" sql "$db" "SELECT [ID], [Born], [Ok] FROM T WHERE [ID] = 1; SELECT COUNT(*) AS n FROM T" --format json)"

check "json of an empty result" "[[]]" "$("$tool" sql "$db" "SELECT * FROM T WHERE 1 = 0" --format json)"

set +e
"$tool" sql "$db" "SELECT * FROM Nowhere" > "$work/out" 2> "$work/err"
rc=$?
set -e
check "a refused statement goes to standard error with its number" "1 1 0" \
  "$rc $(grep -c 'error 0x80040E14' "$work/err") $(wc -c < "$work/out")"

set +e
"$tool" sql "$work/missing.mdb" "SELECT 1" > /dev/null 2> "$work/err"
rc=$?
set -e
check "a missing file is an error and is not created" "1 1 no" \
  "$rc $(grep -c 'Could not find file' "$work/err") $([ -e "$work/missing.mdb" ] && echo yes || echo no)"

# The file format's version bytes 18 and 19: 2 2 in write-ahead-log mode, 1 1 with a rollback journal.
journal_of() { od -An -tu1 -j18 -N2 "$1" | tr -s ' ' | sed 's/^ //'; }
"$tool" newdb "$work/wal.mdb" > /dev/null
"$tool" newdb "$work/delete.mdb" --journal delete > /dev/null
"$tool" newdb "$work/wal2.mdb" --journal wal > /dev/null
check "journal modes of new files" "2 2|1 1|2 2"   "$(journal_of "$work/wal.mdb")|$(journal_of "$work/delete.mdb")|$(journal_of "$work/wal2.mdb")"
printf 'Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Database Files]\n"Journal Mode"="Delete"\n' \
  > "$work/registry.reg"
TIRVANE_REGISTRY="$work/registry.reg" "$tool" newdb "$work/fromreg.mdb" > /dev/null
TIRVANE_REGISTRY="$work/registry.reg" "$tool" newdb "$work/override.mdb" --journal wal > /dev/null
check "the registry's journal mode, and the option over it" "1 1|2 2" \
  "$(journal_of "$work/fromreg.mdb")|$(journal_of "$work/override.mdb")"
"$tool" sql "$work/delete.mdb" "CREATE TABLE K ([A] LONG)" > /dev/null
check "a file keeps its mode when written" "1 1" "$(journal_of "$work/delete.mdb")"

set +e
"$tool" newdb "$work/bad.mdb" --journal memory > /dev/null 2>&1
rc=$?
set -e
check "an unknown journal mode is refused and creates nothing" "1 no" \
  "$([ $rc -ne 0 ] && echo 1) $([ -e "$work/bad.mdb" ] && echo yes || echo no)"

# Another process holds the write lock of the file for longer than the lock
# timeout (300 ms here): the statement fails with the busy error in about that
# time, and the file is whole and unchanged afterwards.
printf 'Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Database Files]\n"Lock Timeout"=dword:0000012c\n' \
  > "$work/short.reg"
for mode in wal delete; do
  "$tool" newdb "$work/locked-$mode.mdb" --journal $mode > /dev/null
  "$tool" sql "$work/locked-$mode.mdb" "CREATE TABLE L ([A] LONG)" > /dev/null
  { echo "BEGIN EXCLUSIVE; INSERT INTO L VALUES (1);"; sleep 3; echo "ROLLBACK;"; } \
    | sqlite3 "$work/locked-$mode.mdb" &
  holder=$!
  sleep 0.5
  start=$(date +%s%N)
  set +e
  TIRVANE_REGISTRY="$work/short.reg" "$tool" sql "$work/locked-$mode.mdb" "INSERT INTO L ([A]) VALUES (2)" \
    > /dev/null 2> "$work/err"
  rc=$?
  set -e
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  wait $holder
  check "$mode: a write on a file locked by another process gives the busy error" "1 1 fast" \
    "$rc $(grep -c 'The database is busy' "$work/err") $([ $elapsed_ms -lt 2500 ] && echo fast || echo "slow ${elapsed_ms}ms")"
  check "$mode: the locked file is whole and holds no row" "ok|0" \
    "$(sqlite3 "$work/locked-$mode.mdb" "PRAGMA integrity_check")|$(sqlite3 "$work/locked-$mode.mdb" "SELECT count(*) FROM L")"
done

finish

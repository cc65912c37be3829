#!/usr/bin/env bash
# The tool's newdb and sql subcommands on a real database file: creation,
# statements, the three output forms and errors on standard error.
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
  "$(printf 'ID,Name,Born,Ok\r\n1,"a, ""b""",1/2/2003,True\r\n2,"two\nlines",,\r\nx')" \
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

finish

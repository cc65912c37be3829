#!/usr/bin/env bash
# The tool as a script runner: databases named by relative paths and
# connection descriptions, T-SQL from arguments, files and standard input in
# GO batches, script variables, named and bracketed procedure arguments, the
# output forms and options, exit statuses, and the shell fed from a pipe. A table of cases: command,
# expected standard output, expected exit status (and a word its standard
# error must hold).
set -euo pipefail
build=$1
tool="$build/cli/tirvane"
source "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
cd "$work"

"$tool" newdb shop.db > /dev/null
cat > schema.sql <<'SQL'
-- Items and a counter, created by a script in batches
CREATE TABLE Items (ItemID int IDENTITY (1, 1) NOT NULL, Name varchar(40) NULL, Added datetime NULL, Sold bit NULL)
GO
INSERT INTO Items (Name, Added, Sold) VALUES ('pen', '2003-03-12', 1)
go 2
INSERT INTO Items (Name, Added) VALUES ('a
GO
line', '2004-01-31 10:30:00')
/* GO
*/
GO
SQL
cat > echo.sql <<'SQL'
CREATE PROCEDURE Echo @A varchar(40), @B varchar(40) = 'none', @N int = 0 AS
SELECT @A AS A, @B AS B, @N AS N
GO
SQL
"$tool" exec shop.db -i schema.sql > /dev/null
"$tool" procs add shop.db echo.sql > /dev/null
printf 'x,y\n' > notadb.db
mkdir adir

# run EXPECTED_STATUS COMMAND... : standard output, then "status N" on a line of its own.
run() {
  set +e
  "$tool" "$@" 2> "$work/err"
  local rc=$?
  set -e
  printf 'status %s' "$rc"
}
stdin() {  # stdin TEXT COMMAND...: run with TEXT on standard input
  local text=$1
  shift
  printf '%s' "$text" | run "$@"
}
nl=$'\n'

check "a script in batches, GO n repeating, GO inside a literal or comment kept" \
  "Name|Added${nl}pen|2003-03-12 00:00:00${nl}pen|2003-03-12 00:00:00${nl}a\\nGO\\nline|2004-01-31 10:30:00${nl}status 0" \
  "$(run exec shop.db --sql "SELECT Name, Added FROM Items ORDER BY ItemID" --format tsv | tr '\t' '|')"

# Cases: name ~ expected standard output (printf escapes) ~ arguments (shell words).
while IFS='~' read -r name expected command; do
  [ -z "$name" ] && continue
  eval "args=($command)"
  check "$name" "$(printf '%b' "$expected")" "$(run "${args[@]}")"
done <<'CASES'
relative path, sql~n\n3\nstatus 0~sql shop.db "SELECT COUNT(*) AS n FROM Items" --format tsv
relative path, exec~3\nstatus 0~exec ./shop.db --sql "SELECT COUNT(*) FROM Items" --format tsv --no-header
path with a parent part~3\nstatus 0~exec adir/../shop.db --sql "SELECT COUNT(*) FROM Items" --format tsv --no-header
GO n in --sql: a block per run~2\n\n2\nstatus 0~exec shop.db --sql "SELECT COUNT(*) FROM Items WHERE Sold = 1$(printf '\nGO 2')" --format tsv --no-header
script variable~pen\nstatus 0~exec shop.db --sql "SELECT DISTINCT Name FROM Items WHERE Name = '\$(item)'" -v item=pen --format tsv --no-header
variable names compare without case, undefined stay~pen\t$(other)\nstatus 0~exec shop.db --sql "SELECT TOP 1 Name, '\$(other)' FROM Items WHERE Name = '\$(ITEM)'" -v item=pen --format tsv --no-header
named arguments~x\tnone\t7\nstatus 0~exec shop.db Echo x @N=int:7 --format tsv --no-header
named arguments in any order~x\ty\t2\nstatus 0~exec shop.db Echo @N=int:2 @B=y @A=x --format tsv --no-header
a bracketed list stays one argument~[x,y]\tnone\t0\nstatus 0~exec shop.db Echo "[x,y]" --format tsv --no-header
a bracketed name stays~[Guard]\t[]\t0\nstatus 0~exec shop.db Echo "[Guard]" "[]" --format tsv --no-header
named text with quotes and accents~O'Brien\tcrème\t0\nstatus 0~exec shop.db Echo "@A=O'Brien" "@B=crème" --format tsv --no-header
tsv escapes~a\\tb\\\\c\tnone\t0\nstatus 0~exec shop.db Echo "$(printf 'a\tb\\c')" --format tsv --no-header
markdown~| A | B | N |\n| --- | --- | --- |\n| a\\|b | NULL | 0 |\nstatus 0~exec shop.db Echo "a|b" null --format markdown
table without header~x | none | 0\nstatus 0~exec shop.db Echo x --no-header
CASES
check "csv of several result sets: blocks separated by an empty line, ISO dates" \
  "$(printf 'Added\r\n2003-03-12 00:00:00\r\n\r\nn\r\n3\r\nstatus 0')" \
  "$(run exec shop.db --sql "SELECT TOP 1 Added FROM Items ORDER BY ItemID${nl}SELECT COUNT(*) AS n FROM Items" --format csv)"
check "json of several result sets: an array of arrays" \
  "$(printf '[[\n  {"A": "x", "B": "none", "N": 0}\n],[\n  {"n": 3}\n]]\nstatus 0')" \
  "$(run exec shop.db --sql "SELECT 'x' AS A, 'none' AS B, 0 AS N${nl}GO${nl}SELECT COUNT(*) AS n FROM Items" --format json)"

check "standard input, sql" "$(printf 'n\r\n3\r\nstatus 0')" \
  "$(stdin "SELECT COUNT(*) AS n FROM Items" sql shop.db - --format csv)"
check "standard input, exec -i -" "$(printf '3\n\n3\nstatus 0')" \
  "$(stdin "SELECT COUNT(*) FROM Items${nl}GO 2${nl}" exec shop.db -i - --format csv --no-header | tr -d '\r')"

check "-o writes the results to a file" "status 0|x,none,0" \
  "$(run exec shop.db Echo x --format csv --no-header -o out.csv)|$(tr -d '\r' < out.csv)"

# Bytes that are not UTF-8 still give valid JSON.
sqlite3 shop.db "CREATE TABLE Raw (T TEXT); INSERT INTO Raw VALUES (CAST(X'61FF62C3' AS TEXT) || 'é')"
check "json of invalid UTF-8" "$(printf '[[\n  {"T": "a\\ufffdb\\ufffdé"}\n]]\nstatus 0')" \
  "$(run sql shop.db "SELECT T FROM Raw" --format json)"
run sql shop.db "SELECT T FROM Raw" --format json | head -n -1 | python3 -c 'import json,sys; json.load(sys.stdin)' \
  && check "the JSON parses" ok ok

# Exit statuses: 2 for usage, 1 for SQL and data errors, with the cause on standard error.
# Cases: name ~ exit status ~ a word standard error must hold ~ arguments.
while IFS='~' read -r name status word command; do
  [ -z "$name" ] && continue
  eval "args=($command)"
  out=$(run "${args[@]}")
  check "$name" "status $status|yes" \
    "$(grep -o 'status [0-9]*$' <<< "$out")|$(grep -qi -- "$word" "$work/err" && echo yes || echo "no: $(cat "$work/err")")"
done <<'CASES'
an unknown option~2~--bogus~exec shop.db --sql "SELECT 1" --bogus
no database~2~DATABASE~exec
neither procedure nor script~2~PROCNAME~exec shop.db
an unknown format~2~format~sql shop.db "SELECT 1" --format xml
-v without a value~2~name=value~exec shop.db --sql "SELECT 1" -v item
a statement that fails~1~Nowhere~exec shop.db --sql "SELECT * FROM Nowhere"
a missing -i file~1~missing.sql~exec shop.db -i missing.sql
a missing database file~1~missing.db~sql missing.db "SELECT 1"
a folder~1~adir~sql adir "SELECT 1"
not a database~1~notadb.db~sql notadb.db "SELECT 1"
a description, not a path, that lacks its database~1~comma~exec ODBC,nowhere --sql "SELECT 1"
CASES

check "help exits 0" "0" "$("$tool" exec --help > /dev/null; echo $?)"
set +e
"$tool" exec shop.db -i schema.sql --sql "SELECT 1" > /dev/null 2>&1
check "two sources at once are a usage error" "2" "$?"
printf 'SELECT 1 AS a\nGO\nSELECT * FROM Nowhere\nGO\nSELECT 2\n' > failing.sql
out=$("$tool" exec shop.db -i failing.sql --format csv --no-header 2> "$work/err")
rc=$?
set -e
check "a failing batch stops the run and is named by its line" "1|1|1" \
  "$rc|$(tr -d '\r' <<< "$out")|$(grep -c 'batch beginning at line 3 of failing.sql' "$work/err")"

printf 'CREATE PROCEDURE Three @X int = 3 AS\nSELECT @X AS x\nGO\nSELECT COUNT(*) AS n FROM Items\n' > procs.sql
check "a script's procedure definitions are stored in the file" "$(printf '3\nstatus 0|Three|4\nstatus 0')" \
  "$(run exec shop.db -i procs.sql --format tsv --no-header)|$("$tool" procs list shop.db | grep Three)|$(run exec shop.db Three @X=int:4 --format tsv --no-header)"

# The shell, fed from a pipe: batches run at GO [n] or a line ending with ";"
# (a procedure definition only at GO, and stored), dot commands, errors
# reported and the session going on, status 1 after an error.
cat > session.txt <<'SQL'
.tables
CREATE PROCEDURE Two AS
SELECT 1 AS a;
SELECT 2 AS b;
GO
.mode csv
SELECT COUNT(*) AS n
  FROM Items
GO 2
.procs
.proc Two
.schema Items
SELECT * FROM Nowhere;
.bogus
.mode tsv
SELECT 'still here' AS s;
.quit
SELECT 'not run';
SQL
set +e
"$tool" shell shop.db < session.txt > "$work/out" 2> "$work/err"
rc=$?
set -e
check "shell session" "$(printf '%s\n' _zarn_StoredProcs Items Raw \
  'n' '3' '' 'n' '3' Echo Three Two 'CREATE PROCEDURE Two AS' 'SELECT 1 AS a;' 'SELECT 2 AS b;' \
  'CREATE TABLE [Items] ([ItemID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [Name] varchar(40) NULL COLLATE NOCASE, [Added] datetime NULL, [Sold] bit NULL);' \
  's' 'still here')" "$(tr -d '\r' < "$work/out")"
check "shell errors: reported, the session goes on, status 1" "1|1|1" \
  "$rc|$(grep -c "Invalid object name 'Nowhere'" "$work/err")|$(grep -c 'Unknown command' "$work/err")"

# On a terminal (a pseudo-terminal from script(1)): the prompt, and the
# history kept in ~/.tirvane_history.
mkdir home
{ printf 'SELECT 41 + 1 AS answer;\n.quit\n'; sleep 3; } \
  | HOME="$work/home" timeout 60 script -qec "'$tool' shell shop.db" /dev/null | tr -d '\r' > "$work/out"
check "shell on a terminal: prompt, result, history" "1|1|1" \
  "$(grep -c '^tirvane> SELECT 41' "$work/out")|$(grep -c '^42$' "$work/out")|$(grep -c 'SELECT.*answer' home/.tirvane_history)"

finish

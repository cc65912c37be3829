#!/usr/bin/env bash
# The tool's procs and exec subcommands on a real database file: procedures
# stored from script files, listed, run with typed arguments in the three
# output forms, free T-SQL, the trace file, the order-management example's
# demo, and errors on standard error.
set -euo pipefail
build=$1
source_dir=$2
tool="$build/cli/tirvane"
source "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
db="$work/shop.tdb"

"$tool" newdb "$db" > /dev/null
"$tool" exec "$db" --sql "CREATE TABLE [Items] ([ItemID] INT IDENTITY (1, 1) NOT NULL, [Name] VARCHAR (40) NULL, [Price] MONEY NULL, [Added] DATETIME NULL, [Sold] BIT NULL)" > /dev/null
"$tool" exec "$db" --sql "CREATE TABLE [_Items] ([ColName] VARCHAR (40) NULL)" > /dev/null
"$tool" exec "$db" --sql "INSERT INTO _Items (ColName) VALUES ('ItemID')" > /dev/null

cat > "$work/items.sql" <<'SQL'
SET QUOTED_IDENTIFIER ON
GO
-- Adds an item and returns it
CREATE PROCEDURE dbo.AddItem
	@Name varchar(40),
	@Price money = 0,
	@Added datetime = NULL,
	@Sold bit = 0
AS
DECLARE @ID INT
INSERT INTO Items (Name, Price, Added, Sold) VALUES (@Name, @Price, @Added, @Sold)
SET @ID = @@IDENTITY
SELECT ItemID, Name, Price FROM Items WHERE ItemID = @ID
GO
CREATE PROCEDURE ListItems AS
SELECT Name FROM Items ORDER BY Name
SELECT COUNT(*) AS N FROM Items
GO
SQL
check "procs add stores each procedure under its header name" "$(printf 'Stored AddItem\nStored ListItems')" \
  "$("$tool" procs add "$db" "$work/items.sql")"
check "storing again replaces" "Stored AddItem" \
  "$(printf 'CREATE PROCEDURE AddItem @Name varchar(40), @Price money = 0, @Added datetime = NULL, @Sold bit = 0 AS\nINSERT INTO Items (Name, Price, Added, Sold) VALUES (@Name, @Price, @Added, @Sold)\nSELECT ItemID, Name, Price FROM Items WHERE ItemID = @@IDENTITY\n' > "$work/one.sql"; "$tool" procs add "$db" "$work/one.sql")"
check "procs list" "$(printf 'AddItem\nListItems')" "$("$tool" procs list "$db")"

check "exec with typed arguments, table form" \
  "$(printf 'ItemID | Name    | Price\n-------+---------+------\n1      | O'"'"'Brien | 2.5\n(1 row)')" \
  "$("$tool" exec "$db" AddItem "O'Brien" num:2.5 date:2003-03-12 bool:true)"
"$tool" exec "$db" AddItem "x'; DELETE FROM Items; --" int:3 null > /dev/null
check "exec, every result set as CSV" "$(printf 'Name\r\nO'"'"'Brien\r\nx'"'"'; DELETE FROM Items; --\r\n\r\nN\r\n2\r\nx')" \
  "$("$tool" exec "$db" ListItems --format csv; printf x)"
check "exec, JSON" "$(printf '{"result_sets": [[\n  {"Name": "O'"'"'Brien"},\n  {"Name": "x'"'"'; DELETE FROM Items; --"}\n],[\n  {"N": 2}\n]], "return_value": 0, "output": {}}')" \
  "$("$tool" exec "$db" ListItems --format json)"
printf 'CREATE PROCEDURE Totals @min money, @n int OUTPUT, @label varchar(10) = NULL OUTPUT AS\nSELECT @n = COUNT(*) FROM Items WHERE Price >= @min\nSET @label = CAST(@n AS varchar) + '"' items'"'\nRETURN @n * 10\n' > "$work/totals.sql"
"$tool" procs add "$db" "$work/totals.sql" > /dev/null
check "exec prints the return value and the OUTPUT parameters" "$(printf '(no result sets)\nReturn value: 10\n@n = 1\n@label = 1 items')" \
  "$("$tool" exec "$db" Totals num:2.6)"
check "exec, JSON with the return value and the OUTPUT parameters" \
  '{"result_sets": [], "return_value": 10, "output": {"@n": 1, "@label": "1 items"}}' \
  "$("$tool" exec "$db" Totals num:2.6 --format json)"
check "typed values reached the table" "1|2003-03-12 00:00:00|True;2||False" \
  "$("$tool" sql "$db" "SELECT ItemID, Added, Sold FROM Items ORDER BY ItemID" --format csv | tail -n +2 | tr -d '\r' | tr ',' '|' | paste -sd ';')"

check "exec --sql runs free T-SQL with its result sets" "$(printf 'N\r\n2\r\n\r\nName\r\nO'"'"'Brien\r\nx')" \
  "$("$tool" exec "$db" --sql "SELECT COUNT(*) AS N FROM Items
SELECT Name FROM Items WHERE Name LIKE 'O%'" --format csv; printf x)"

"$tool" exec "$db" ListItems --log "$work/trace.log" > /dev/null
check "the trace file" "1 1" "$(grep -c '^Executing Command' "$work/trace.log") $(grep -c '^Command Executed' "$work/trace.log")"

set +e
"$tool" exec "$db" NoSuchProc > "$work/out" 2> "$work/err"
rc=$?
set -e
check "a missing procedure" "1 1" "$rc $(grep -c "0x80040200: Unable to find Stored Procedure 'NoSuchProc'" "$work/err")"
set +e
"$tool" exec "$db" AddItem a b c d e > /dev/null 2> "$work/err"
rc=$?
set -e
check "too many arguments" "1 1" "$rc $(grep -c '0x80040201: Procedure or function AddItem has too many arguments specified.' "$work/err")"
set +e
"$tool" exec "$db" AddItem int:x > /dev/null 2> "$work/err"
rc=$?
set -e
check "a typed argument that does not read" "1 1" "$rc $(grep -c "Argument 'int:x' is not a whole number" "$work/err")"
set +e
printf 'SELECT 1\n' > "$work/none.sql"
"$tool" procs add "$db" "$work/none.sql" > /dev/null 2> "$work/err"
rc=$?
set -e
check "a script without a procedure" "1 1" "$rc $(grep -c 'no CREATE PROCEDURE or CREATE FUNCTION found' "$work/err")"

# Functions are stored with the procedures; show and remove take a name
# written in any case.
printf 'CREATE FUNCTION dbo.Net (@Price money) RETURNS money AS\nBEGIN\n  RETURN @Price * 0.8\nEND\nGO\n' > "$work/net.sql"
check "procs add stores a function" "Stored Net" "$("$tool" procs add "$db" "$work/net.sql")"
check "procs show prints the stored text" "$(printf 'CREATE FUNCTION dbo.Net (@Price money) RETURNS money AS\nBEGIN\n  RETURN @Price * 0.8\nEND')" \
  "$("$tool" procs show "$db" net)"
check "procs remove" "Removed NET|AddItem ListItems Totals" \
  "$("$tool" procs remove "$db" NET)|$("$tool" procs list "$db" | paste -sd ' ')"
for cmd in show remove; do
  set +e
  "$tool" procs $cmd "$db" Net > /dev/null 2> "$work/err"
  rc=$?
  set -e
  check "procs $cmd of a name not stored" "1 1" "$rc $(grep -c 'No stored procedure or function is named Net' "$work/err")"
done

cat > "$work/chatty.sql" <<'SQL'
CREATE FUNCTION dbo.Twice(@n int) RETURNS int AS BEGIN RETURN @n * 2 END
GO
CREATE PROCEDURE Chatty AS
PRINT 'first'
SELECT dbo.Twice(21) AS Answer
PRINT 'second'
RAISERROR('failed here', 16, 1)
SQL
check "procs add stores functions with the procedures" "$(printf 'Stored Twice\nStored Chatty')" \
  "$("$tool" procs add "$db" "$work/chatty.sql")"
check "a stored function runs in free T-SQL" "84" "$("$tool" exec "$db" --sql "SELECT dbo.Twice(42)" --format csv --no-header | tr -d '\r')"
set +e
"$tool" exec "$db" Chatty > /dev/null 2> "$work/err"
rc=$?
set -e
check "messages sent before an error reach standard error before it" "1 first second 1" \
  "$rc $(head -2 "$work/err" | paste -sd ' ') $(tail -n +3 "$work/err" | grep -c 'failed here')"

demo_out=$("$source_dir/examples/orders/demo.sh" "$tool")
check "the order-management demo builds its database" "1" "$(grep -c 'with 27 stored procedures' <<< "$demo_out")"
check "the demo prints its result sets" "0 1" \
  "$(grep -c 'error' <<< "$demo_out" || true) $(grep -c '^4       | SHIPPED | Bergen' <<< "$demo_out")"

finish

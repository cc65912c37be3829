#!/usr/bin/env bash
# tirvane export's script route: the literals and batches it writes for a
# small file, and the order-management example moved through the scripts
# into a new file (tables, rows and procedures compared, a procedure run on
# both). Usage errors and missing files give one line and their exit codes.
set -euo pipefail
build=$1
source_dir=$2
tool="$build/cli/tirvane"
source "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
cd "$work"

"$tool" newdb small.db > /dev/null
"$tool" exec small.db --sql "CREATE TABLE [T] ([ID] INT IDENTITY (1, 1) NOT NULL PRIMARY KEY, [Name] NVARCHAR (20) NULL, [Price] MONEY NULL, [Ok] BIT NULL, [At] DATETIME NULL, [Bin] VARBINARY (8) NULL)" > /dev/null
"$tool" exec small.db --sql "INSERT INTO T (Name, Price, Ok, At, Bin) VALUES (N'it''s é', 2.5, 1, '2003-03-12T14:05:09', 0x0AFF)
INSERT INTO T (Name, Price, Ok, At, Bin) VALUES (NULL, 1234567.125, 0, NULL, NULL)" > /dev/null
check "one script on standard output: table, rows as T-SQL literals, identity kept" "$(cat <<'SQL'
CREATE TABLE [T] (
  [ID] int IDENTITY(1,1) NOT NULL,
  [Name] nvarchar(20) NULL,
  [Price] money NULL,
  [Ok] bit NULL,
  [At] datetime NULL,
  [Bin] varbinary(8) NULL,
  CONSTRAINT [PK_T] PRIMARY KEY ([ID])
)
GO
SET IDENTITY_INSERT [T] ON
GO
INSERT INTO [T] ([ID], [Name], [Price], [Ok], [At], [Bin]) VALUES
(1, N'it''s é', 2.5000, 1, '2003-03-12T14:05:09', 0x0AFF),
(2, NULL, 1234567.1250, 0, NULL, NULL)
GO
SET IDENTITY_INSERT [T] OFF
GO
SQL
)" "$("$tool" export small.db)"

"$tool" exec small.db --sql "CREATE TABLE [Many] ([N] INT NOT NULL)
DECLARE @i int = 0
WHILE @i < 1001 BEGIN INSERT INTO Many (N) VALUES (@i) SET @i = @i + 1 END" > /dev/null
check "rows go 500 to an INSERT" "3 1001" \
  "$("$tool" export small.db | grep -c '^INSERT INTO \[Many\]') $("$tool" export small.db | grep -c '^([0-9]*)')"

# The order-management example moved through the scripts.
"$source_dir/examples/orders/demo.sh" "$tool" "$work/orders.db" > /dev/null
check "--dir writes the three scripts" "Wrote out/schema.sql, out/data.sql and out/procedures.sql" \
  "$("$tool" export orders.db --dir out)"
check "the scripts are the standard-output script in parts" "$("$tool" export orders.db)" \
  "$(cat out/schema.sql out/data.sql out/procedures.sql)"
check "every procedure is written, each ended by GO" "27 27" \
  "$(grep -c '^CREATE PROCEDURE' out/procedures.sql) $(grep -c '^GO$' out/procedures.sql)"

"$tool" newdb moved.db > /dev/null
"$tool" exec moved.db -i out/schema.sql > /dev/null
"$tool" exec moved.db -i out/data.sql > /dev/null
"$tool" exec moved.db -i out/procedures.sql > /dev/null
tables=$(sqlite3 orders.db "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' AND name NOT LIKE '\_%' ESCAPE '\' ORDER BY name")
check "the example's tables" "$(printf 'Customers\nOrderLines\nOrders\nPayments\nProducts\nStockMoves')" "$tables"
for t in $tables; do
  check "rows of $t read back the same" "$(sqlite3 orders.db "SELECT * FROM [$t] ORDER BY 1")" \
    "$(sqlite3 moved.db "SELECT * FROM [$t] ORDER BY 1")"
done
check "the procedures read back the same" "$("$tool" procs list orders.db)" "$("$tool" procs list moved.db)"
check "an exported procedure runs on the new file as on the old" \
  "$("$tool" exec orders.db GetOrder int:1 --format csv)" "$("$tool" exec moved.db GetOrder int:1 --format csv)"

set +e
"$tool" export nowhere.db > /dev/null 2> err; a="$? $(wc -l < err)"
"$tool" export orders.db --dir out --to ODBC,x,y > /dev/null 2> err; b="$? $(wc -l < err)"
"$tool" export orders.db --to some.db > /dev/null 2> err; c="$? $(grep -c 'takes a server' err)"
set -e
check "a missing file, two destinations, a file as server" "1 1|2 1|1 1" "$a|$b|$c"

finish

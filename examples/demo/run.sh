#!/usr/bin/env bash
# Builds the demo database file DB with the tirvane tool TIRVANE: table
# definitions and rows (one T-SQL statement per line, run as a host's
# ExecuteSQL would), the example procedures, then runs them.
# Usage: run.sh TIRVANE DB
set -euo pipefail
tirvane=$1
db=$2
demo=$(cd "$(dirname "$0")" && pwd)
say() { printf '\n== %s\n' "$*"; }

rm -f "$db"
say "Creating $db"
"$tirvane" newdb "$db"
while IFS= read -r statement; do
  [ -n "$statement" ] && "$tirvane" exec "$db" --sql "$statement" > /dev/null
done < <(cat "$demo/schema.sql" "$demo/data.sql")
"$tirvane" procs add "$db" "$demo"/procedures/*.sql
"$tirvane" procs list "$db"

say "exec GetCustomersByCity Oslo"
"$tirvane" exec "$db" GetCustomersByCity Oslo
say "exec GetOpenOrders int:1"
"$tirvane" exec "$db" GetOpenOrders int:1
say "exec GetOpenOrders int:99"
"$tirvane" exec "$db" GetOpenOrders int:99
say "exec AddOrder int:2 num:19.99 (two result sets)"
"$tirvane" exec "$db" AddOrder int:2 num:19.99
say "exec GetOpenOrders int:2 --format json"
"$tirvane" exec "$db" GetOpenOrders int:2 --format json

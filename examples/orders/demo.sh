#!/usr/bin/env bash
# Builds the order-management example database and runs some of its stored
# procedures, printing their result sets.
#
#   examples/orders/demo.sh TOOL [DATABASE]
#
# TOOL is the tirvane command-line tool; DATABASE the file to create (a
# temporary one, removed at the end, when omitted). The tables are made from
# the T-SQL definitions in schema/ (through ExecuteSQL), filled from seed.sql,
# and the procedures of procedures/ stored in _zarn_StoredProcs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:?usage: demo.sh TOOL [DATABASE]}
if [ $# -ge 2 ]; then
  db=$2
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  db="$work/orders.tdb"
fi

# Runs each batch of a T-SQL script (batches end at lines holding only GO).
run_script() {
  local batch=""
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ "${line//[[:space:]]/}" =~ ^[Gg][Oo]$ ]]; then
      [ -n "${batch//[[:space:]]/}" ] && "$tool" exec "$db" --sql "$batch" > /dev/null
      batch=""
    else
      batch+="$line"$'\n'
    fi
  done < "$1"
  if [ -n "${batch//[[:space:]]/}" ]; then "$tool" exec "$db" --sql "$batch" > /dev/null; fi
}

"$tool" newdb "$db" > /dev/null
for script in "$here"/schema/*.sql "$here"/seed.sql; do run_script "$script"; done
"$tool" procs add "$db" "$here"/procedures/*.sql > /dev/null
echo "Built $db with $("$tool" procs list "$db" | wc -l) stored procedures."

show() {  # show TITLE PROCEDURE [ARG...]
  echo
  echo "== $1"
  shift
  "$tool" exec "$db" "$@"
}

show "Customer 1 and the orders it placed" GetCustomer int:1
show "Customers in Leeds" FindCustomers null Leeds
show "Customers whose name begins with W" FindCustomers "W%"
show "A new customer" AddCustomer "Fjord Marine" Bergen text:sales@fjord.example num:3000
show "The same customer again" AddCustomer "Fjord Marine" Bergen
show "An order for an inactive customer" PlaceOrder int:5
show "A new order for customer 6" PlaceOrder int:6
show "Two lines on it" AddOrderLine int:4 BLT-M8 int:250
show "... and one too many" AddOrderLine int:4 GLV-L int:50
show "The whole order" GetOrder int:4
show "Paying for it" RecordPayment int:4 num:87.5 TRANSFER
show "Shipping it" ShipOrder int:4
show "What customer 2 owes" CustomerBalance int:2
show "Cancelling order 2 puts its stock back" CancelOrder int:2
show "Products below their reorder level" LowStockReport
show "Sales from February to March 2003" SalesByCustomer date:2003-02-01 date:2003-04-01
show "Credit by city" CityTotals
show "Customer 1 summed up (BEGIN ... END, CASE, ISNULL)" CustomerSummary int:1
show "How old the open orders were on 31 March 2003 (DATEDIFF)" OrderAging date:2003-03-31
show "Products ranked by revenue (a common table expression, RANK() OVER)" ProductRanking
show "Revenue by month (DATENAME, CONVERT style 101)" MonthlyRevenue
show "A note on order 2 (N'' literals, + joining texts)" AddOrderNote int:2 "Ring first"
show "An order in one transaction (TRY ... CATCH, a #temp table, an OUTPUT parameter)" SubmitOrder int:2 NUT-M8 int:100 GLV-L int:2
show "... and one that cannot be filled: all of it is undone" SubmitOrder int:2 GLV-L int:500
echo
echo "== Is every procedure ready for the engine? (tirvane check)"
"$tool" check --database "$db" | tail -n 5

"""A small shop on a database file through the Python module: a table and a
stored procedure defined in T-SQL, rows written with bound parameters, a
procedure called with an OUTPUT parameter, and its messages and result sets.
Run: PYTHONPATH=<build>/python python3 examples/python/shop.py [FILE]"""

import datetime
import decimal
import os
import sys
import tempfile

import tirvane


def main(path):
    with tirvane.connect(path, create=True) as db:
        cur = db.cursor()
        cur.execute("CREATE TABLE Items (ItemID int IDENTITY(1, 1) PRIMARY KEY, Code nvarchar(10) NOT NULL UNIQUE, "
                    "Price money NOT NULL, Stock int NOT NULL, Added datetime NOT NULL)")
        cur.execute("""
            CREATE PROCEDURE Sell @Code nvarchar(10), @Quantity int, @Total money OUTPUT AS
            BEGIN
              UPDATE Items SET Stock = Stock - @Quantity WHERE Code = @Code AND Stock >= @Quantity;
              IF @@ROWCOUNT = 0 BEGIN PRINT 'not enough ' + @Code; RETURN 1 END
              SELECT @Total = Price * @Quantity FROM Items WHERE Code = @Code;
              SELECT Code, Stock FROM Items WHERE Code = @Code;
              RETURN 0
            END""")
        cur.executemany("INSERT INTO Items (Code, Price, Stock, Added) VALUES (?, ?, ?, ?)", [
            ("BOLT-M8", decimal.Decimal("0.35"), 950, datetime.datetime(2003, 3, 12)),
            ("NUT-M8", decimal.Decimal("0.10"), 300, datetime.datetime.now().replace(microsecond=0)),
        ])
    # The with block committed the rows.

    cur = db.cursor()
    code, quantity, total = cur.callproc("Sell", ["NUT-M8", 120, None])
    print(f"sold {quantity} x {code} for {total} (return value {cur.return_value})")
    for code, stock in cur:
        print(f"{code} has {stock} left")
    cur.callproc("Sell", {"Code": "NUT-M8", "Quantity": 1000})
    print("message:", cur.messages[0][1])
    db.commit()

    cur.execute("SELECT Code, Price FROM Items WHERE Added < :since; SELECT COUNT(*) AS n FROM Items",
                {"since": datetime.datetime(2010, 1, 1)})
    print("before 2010:", cur.fetchall())
    cur.nextset()
    print("items:", cur.fetchone()[0])
    try:
        cur.execute("INSERT INTO Items (Code, Price, Stock, Added) VALUES (?, 1, 1, GETDATE())", ["BOLT-M8"])
    except tirvane.IntegrityError as e:
        print(f"error {e.number}: {e}")
        db.rollback()
    db.close()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        main(sys.argv[1])
    else:
        with tempfile.TemporaryDirectory() as folder:
            main(os.path.join(folder, "shop.db"))

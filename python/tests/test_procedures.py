"""callproc: a procedure stored with CREATE PROCEDURE through execute, called
with positional or named arguments; OUTPUT values come back in the copy of
the arguments, the RETURN value in return_value, PRINT in messages."""

import decimal

import pytest

import tirvane

RESTOCK = """CREATE PROCEDURE dbo.Restock @ItemID int, @Add int = 10, @NewStock int OUTPUT, @Value money OUTPUT
AS
BEGIN
  SET NOCOUNT ON;
  IF NOT EXISTS (SELECT * FROM Items WHERE ItemID = @ItemID) BEGIN PRINT 'no such item'; RETURN -1 END
  UPDATE Items SET Stock = Stock + @Add WHERE ItemID = @ItemID;
  SELECT @NewStock = Stock, @Value = Stock * Price FROM Items WHERE ItemID = @ItemID;
  PRINT 'restocked ' + CAST(@ItemID AS varchar(10));
  SELECT Code, Stock FROM Items WHERE ItemID = @ItemID;
  SELECT COUNT(*) AS Items FROM Items;
  RETURN @NewStock / 100
END"""


@pytest.fixture
def cur(conn):
    conn.execute(RESTOCK)
    return conn.cursor()


def test_positional_arguments_with_outputs_and_return_value(cur):
    # Nut: 300 + 50 = 350 in stock, worth 350 * 0.10 = 35.0000; 350 / 100 = 3.
    assert cur.callproc("Restock", [2, 50, None, None]) == [2, 50, 350, decimal.Decimal("35.0000")]
    assert cur.return_value == 3
    assert cur.messages == [("[01000] (0)", "restocked 2")]
    assert cur.fetchall() == [("Nut", 350)]
    assert cur.nextset() is True
    assert cur.fetchone() == (3,)
    assert cur.nextset() is None


def test_outputs_left_out_are_added_and_a_tuple_stays_a_tuple(cur):
    # Bolt: 950 + 10 (the default) = 960, worth 960 * 0.35 = 336.0000.
    assert cur.callproc("Restock", (1,)) == (1, None, 960, decimal.Decimal("336.0000"))
    assert cur.return_value == 9


def test_named_arguments(cur):
    result = cur.callproc("dbo.Restock", {"@ItemID": 3, ":add": 5})
    assert result == {"@ItemID": 3, ":add": 5, "@NewStock": 5, "@Value": None}
    assert cur.return_value == 0
    # An OUTPUT parameter the procedure leaves alone keeps the value it was given.
    result = cur.callproc("Restock", {"ItemID": 99, "NewStock": 1})
    assert result == {"ItemID": 99, "NewStock": 1, "@Value": None}
    assert cur.return_value == -1
    assert cur.messages == [("[01000] (0)", "no such item")]
    assert cur.description is None


def test_errors_of_calls(cur):
    with pytest.raises(tirvane.ProgrammingError):
        cur.callproc("NoSuchProcedure", [])
    with pytest.raises(tirvane.ProgrammingError, match="too many arguments"):
        cur.callproc("Restock", [1, 2, 3, 4, 5])
    with pytest.raises(tirvane.ProgrammingError, match="@Nope is not a parameter for procedure Restock"):
        cur.callproc("Restock", {"Nope": 1})
    with pytest.raises(tirvane.DataError):
        cur.callproc("Restock", ["not a number"])


def test_a_procedure_run_by_exec_in_a_batch(cur):
    cur.execute("DECLARE @n int, @v money; EXEC Restock 2, 1, @n OUTPUT, @v OUTPUT; SELECT @n AS n")
    assert cur.fetchall() == [("Nut", 301)]
    cur.nextset()
    cur.nextset()
    assert cur.fetchall() == [(301,)]

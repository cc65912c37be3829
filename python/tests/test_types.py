"""Values both ways: datetime and date, Decimal for money and decimal, bool,
int, float, str, bytes and None, each written as a parameter and read back
from a column of its SQL Server type."""

import datetime
import decimal

import pytest

import tirvane

D = decimal.Decimal

CASES = [
    # column type, value written, value read back
    ("datetime", datetime.datetime(2003, 3, 12, 14, 5, 9), datetime.datetime(2003, 3, 12, 14, 5, 9)),
    ("datetime", datetime.datetime(1753, 1, 1), datetime.datetime(1753, 1, 1)),
    ("datetime", datetime.datetime(1899, 12, 29, 18, 0), datetime.datetime(1899, 12, 29, 18, 0)),
    ("datetime", datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29)),
    ("date", datetime.date(1999, 12, 31), datetime.datetime(1999, 12, 31)),
    ("money", D("12.34"), D("12.3400")),
    ("money", D("-214748.3648"), D("-214748.3648")),
    ("money", 3, D("3.0000")),
    ("decimal(10,3)", D("1234567.891"), D("1234567.891")),
    ("decimal(10,3)", D("-0.5"), D("-0.500")),
    ("bit", True, True),
    ("bit", False, False),
    ("int", -2147483648, -2147483648),
    ("bigint", 9007199254740993, 9007199254740993),
    ("float", 0.1, 0.1),
    ("float", -1.5e300, -1.5e300),
    ("nvarchar(50)", "Grüße, 世界 😀", "Grüße, 世界 😀"),
    ("nvarchar(50)", "", ""),
    ("varbinary(50)", b"\x00\x01\xfe\xff", b"\x00\x01\xfe\xff"),
    ("int", None, None),
    ("datetime", None, None),
    ("money", None, None),
]


@pytest.mark.parametrize("column, written, read", CASES)
def test_round_trip(conn, column, written, read):
    conn.execute(f"CREATE TABLE V (ID int PRIMARY KEY, X {column} NULL)")
    conn.execute("INSERT INTO V VALUES (1, ?)", (written,))
    (value,) = conn.execute("SELECT X FROM V").fetchone()
    assert value == read
    assert type(value) is type(read)
    if read is not None:
        # And found again by the same value.
        assert conn.execute("SELECT COUNT(*) FROM V WHERE X = :x", {"x": written}).fetchone() == (1,)


def test_values_of_expressions(conn):
    row = conn.execute("SELECT CAST(10.5 AS money) / 4, CAST(1 AS bit), CAST('2003-03-12T14:05:09.250' AS datetime), "
                       "CAST(NULL AS int), 7 / 2, 7 / 2.0").fetchone()
    assert row == (D("2.6250"), True, datetime.datetime(2003, 3, 12, 14, 5, 9, 250000), None, 3, D("3.500000"))


def test_parameter_kinds_arrive_with_their_types(conn):
    # int divides as int, Decimal keeps its decimals, text joins as text.
    row = conn.execute("SELECT ? / 2, ? * 2, ? + N'!', ? + 1", (7, D("1.25"), "it's", datetime.date(2003, 12, 31))).fetchone()
    assert row == (3, D("2.50"), "it's!", datetime.datetime(2004, 1, 1))


def test_values_that_cannot_be_sent(conn):
    with pytest.raises(tirvane.DataError):
        conn.execute("SELECT ?", (D("NaN"),))
    with pytest.raises(tirvane.ProgrammingError):
        conn.execute("SELECT ?", (datetime.datetime(2003, 1, 1, tzinfo=datetime.timezone.utc),))

"""The DB-API surface: module globals, connect, execute and the fetch
methods, description, several result sets, row counts and closed objects."""

import os

import pytest

import tirvane


def test_module_globals():
    assert tirvane.apilevel == "2.0"
    assert tirvane.threadsafety == 1
    assert tirvane.paramstyle == "qmark"
    for name in ("Warning", "Error", "InterfaceError", "DatabaseError", "DataError", "OperationalError",
                 "IntegrityError", "InternalError", "ProgrammingError", "NotSupportedError"):
        assert issubclass(getattr(tirvane, name), Exception)
    assert issubclass(tirvane.IntegrityError, tirvane.DatabaseError)
    assert issubclass(tirvane.DatabaseError, tirvane.Error)
    assert issubclass(tirvane.InterfaceError, tirvane.Error)


def test_connect_takes_a_relative_path_and_refuses_what_is_no_database(conn, db_path, monkeypatch):
    monkeypatch.chdir(db_path.parent)
    other = tirvane.connect(db_path.name)
    assert other.execute("SELECT COUNT(*) FROM Items").fetchone() == (3,)
    other.close()
    (db_path.parent / "notes.txt").write_text("not a database\n" * 100)
    for wrong in ("no-such-file.tdb", ".", "notes.txt"):
        with pytest.raises(tirvane.OperationalError):
            tirvane.connect(wrong)
    assert not os.path.exists("no-such-file.tdb")


def test_fetch_methods_walk_one_result(conn):
    cur = conn.cursor()
    assert cur.execute("SELECT ItemID, Code FROM Items ORDER BY ItemID") is cur
    assert cur.fetchone() == (1, "Bolt")
    cur.arraysize = 2
    assert cur.fetchmany() == [(2, "Nut"), (3, "Washer")]
    assert cur.fetchmany() == []
    assert cur.fetchone() is None
    cur.execute("SELECT Code FROM Items WHERE Stock > 0 ORDER BY Code")
    assert [row for row in cur] == [("Bolt",), ("Nut",)]
    cur.execute("SELECT Code FROM Items ORDER BY ItemID DESC")
    assert cur.fetchmany(1) == [("Washer",)]
    assert cur.fetchall() == [("Nut",), ("Bolt",)]


def test_description_gives_names_and_type_codes(conn):
    cur = conn.execute("SELECT ItemID, Code AS Name, Price, Added, Stock * 1.5 AS Half FROM Items")
    names = [d[0] for d in cur.description]
    assert names == ["ItemID", "Name", "Price", "Added", "Half"]
    assert all(len(d) == 7 for d in cur.description)
    codes = [d[1] for d in cur.description]
    assert codes[0] == tirvane.NUMBER and codes[2] == tirvane.NUMBER and codes[4] == tirvane.NUMBER
    assert codes[1] == tirvane.STRING and codes[1] != tirvane.NUMBER
    assert codes[3] == tirvane.DATETIME
    assert cur.description[1][3] == 10  # nvarchar(10)
    conn.execute("UPDATE Items SET Stock = 1 WHERE ItemID = 3")
    assert conn.execute("UPDATE Items SET Stock = 2 WHERE ItemID = 3").description is None


def test_several_result_sets_with_nextset(conn):
    cur = conn.execute("SELECT Code FROM Items WHERE ItemID = 1; SELECT COUNT(*) AS n, SUM(Stock) AS s FROM Items; "
                       "UPDATE Items SET Stock = Stock WHERE 1 = 0; SELECT 'last' AS word")
    assert cur.fetchall() == [("Bolt",)]
    assert cur.nextset() is True
    assert [d[0] for d in cur.description] == ["n", "s"]
    assert cur.fetchone() == (3, 1250)
    assert cur.nextset() is True
    assert cur.fetchall() == [("last",)]
    assert cur.nextset() is None
    assert cur.description is None
    with pytest.raises(tirvane.ProgrammingError):
        cur.fetchone()


def test_rowcount_of_changes_and_executemany(conn):
    cur = conn.cursor()
    assert cur.rowcount == -1
    cur.execute("UPDATE Items SET Stock = Stock + 1 WHERE Stock > 0")
    assert cur.rowcount == 2
    cur.execute("DELETE FROM Items WHERE ItemID = 99")
    assert cur.rowcount == 0
    cur.execute("SELECT * FROM Items")
    assert cur.rowcount == -1
    cur.executemany("INSERT INTO Items (ItemID, Code, Stock) VALUES (?, ?, ?)",
                    [(10, "A", 1), (11, "B", 2), (12, "C", 3)])
    assert cur.rowcount == 3
    assert conn.execute("SELECT SUM(Stock) FROM Items WHERE ItemID >= 10").fetchone() == (6,)


def test_a_script_of_batches_separated_by_go_lines(conn):
    cur = conn.execute("CREATE TABLE Log (Line int)\nGO\nINSERT INTO Log VALUES (1)\ngo\n"
                       "INSERT INTO Log SELECT Line + 1 FROM Log\nGO\nSELECT SUM(Line) AS s FROM Log")
    assert cur.fetchall() == [(3,)]


def test_closed_cursor_and_connection_raise_interface_error(conn, db_path):
    cur = conn.cursor()
    cur.close()
    with pytest.raises(tirvane.InterfaceError):
        cur.execute("SELECT 1")
    with tirvane.connect(db_path).cursor() as inner:
        inner.execute("SELECT 1")
    with pytest.raises(tirvane.InterfaceError):
        inner.fetchall()
    other = tirvane.connect(db_path)
    cur = other.cursor()
    other.close()
    other.close()  # a second close does nothing
    with pytest.raises(tirvane.InterfaceError):
        cur.execute("SELECT 1")
    with pytest.raises(tirvane.InterfaceError):
        other.cursor()

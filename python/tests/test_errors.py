"""Errors: each T-SQL error arrives as the PEP 249 class for its number, with
SQL Server's number, severity, state and line, and the message as its text."""

import subprocess
import sys

import pytest

import tirvane

CASES = [
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (1, N'Dup', 1)", tirvane.IntegrityError, 2627,
     "Violation of PRIMARY KEY constraint"),
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (5, N'Bolt', 1)", tirvane.IntegrityError, 2627,
     "Violation of UNIQUE KEY constraint"),
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (5, NULL, 1)", tirvane.IntegrityError, 515,
     "Cannot insert the value NULL into column 'Code'"),
    ("UPDATE Items SET Stock = -1 WHERE ItemID = 1", tirvane.IntegrityError, 547,
     "The UPDATE statement conflicted with the CHECK constraint"),
    ("SELECT CAST('abc' AS int)", tirvane.DataError, 245,
     "Conversion failed when converting the varchar value 'abc' to data type int."),
    ("SELECT Stock / 0 FROM Items", tirvane.DataError, 8134, "Divide by zero error encountered."),
    ("SELECT FROM WHERE", tirvane.ProgrammingError, 156, "Incorrect syntax near the keyword 'FROM'."),
    ("SELECT * FROM NoSuchTable", tirvane.ProgrammingError, 208, "Invalid object name 'NoSuchTable'."),
    ("SELECT NoSuchColumn FROM Items", tirvane.ProgrammingError, 207, "Invalid column name 'NoSuchColumn'."),
    ("SELECT @undeclared", tirvane.ProgrammingError, 137, 'Must declare the scalar variable "@undeclared".'),
    ("EXEC NoSuchProcedure", tirvane.ProgrammingError, 2812, "Could not find stored procedure 'NoSuchProcedure'."),
    ("RAISERROR('stock is low', 16, 1)", tirvane.DatabaseError, 50000, "stock is low"),
]


@pytest.mark.parametrize("sql, cls, number, text", CASES)
def test_errors_map_to_classes(conn, sql, cls, number, text):
    with pytest.raises(cls) as info:
        conn.execute(sql)
    e = info.value
    assert e.number == number
    assert str(e).startswith(text)
    assert e.message == str(e)
    assert e.severity == 16 if number != 156 else e.severity == 15
    assert e.line == 1
    assert isinstance(e, tirvane.Error)


def test_error_in_a_procedure_names_it_and_its_line(conn):
    conn.execute("CREATE PROCEDURE Fail AS\nSELECT 1 AS one\nSELECT 1 / 0")
    with pytest.raises(tirvane.DataError) as info:
        conn.cursor().callproc("Fail")
    assert (info.value.number, info.value.procedure, info.value.line) == (8134, "Fail", 3)


def test_library_errors_keep_the_library_number(conn, db_path):
    with pytest.raises(tirvane.ProgrammingError) as info:
        conn.cursor().callproc("NoSuchProcedure")
    assert info.value.number == info.value.library_number == 0x80040200 - (1 << 32)
    assert info.value.source == "tirvane"
    with pytest.raises(tirvane.OperationalError):
        tirvane.connect(db_path.parent / "no-such-folder" / "new.tdb", create=True)


def test_the_command_timeout_ends_a_call_with_an_operational_error(conn, db_path):
    quick = tirvane.connect(db_path, timeout=1)
    with pytest.raises(tirvane.OperationalError):
        quick.execute("WAITFOR DELAY '00:00:05'")
    assert quick.execute("SELECT COUNT(*) FROM Items").fetchone() == (3,)
    quick.close()


def test_a_file_another_process_keeps_locked_is_an_operational_error(conn, db_path, tmp_path, monkeypatch):
    registry = tmp_path / "registry.reg"
    registry.write_text("Windows Registry Editor Version 5.00\n"
                        "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Database Files]\n\"Lock Timeout\"=dword:00000064\n")
    monkeypatch.setenv("TIRVANE_REGISTRY", str(registry))
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, tirvane\n"
         "c = tirvane.connect(sys.argv[1])\n"
         "c.execute('UPDATE Items SET Stock = 1 WHERE ItemID = 3')\n"
         "print('locked', flush=True)\n"
         "sys.stdin.readline()\n"
         "c.rollback()\n", str(db_path)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "locked\n"
        writer = tirvane.connect(db_path)
        with pytest.raises(tirvane.OperationalError, match="busy"):
            writer.execute("UPDATE Items SET Stock = 2 WHERE ItemID = 3")
        writer.close()
    finally:
        holder.communicate("\n", timeout=60)
    assert holder.returncode == 0

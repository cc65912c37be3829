"""Transactions as sqlite3 keeps them: the first statement that changes data
begins one, commit() and rollback() end it, a connection's with block commits
or rolls back, close() rolls back; a second connection on the same file sees
only what was committed."""

import pytest

import tirvane


def count(connection):
    return connection.execute("SELECT COUNT(*) FROM Items").fetchone()[0]


def test_commit_and_rollback(conn, db_path):
    other = tirvane.connect(db_path)
    assert not conn.in_transaction
    conn.execute("SELECT * FROM Items")
    assert not conn.in_transaction
    conn.execute("INSERT INTO Items (ItemID, Code, Stock) VALUES (4, N'Pin', 1)")
    assert conn.in_transaction
    assert count(conn) == 4
    conn.rollback()
    assert not conn.in_transaction
    assert count(conn) == 3
    conn.execute("  -- a comment first\n  DELETE FROM Items WHERE ItemID = 3")
    assert conn.in_transaction
    conn.commit()
    assert count(other) == 2
    conn.commit()  # nothing open: nothing happens
    conn.rollback()
    other.close()


def test_with_block_commits_or_rolls_back(conn, db_path):
    with conn:
        conn.execute("UPDATE Items SET Stock = 1 WHERE ItemID = 3")
    with pytest.raises(tirvane.IntegrityError):
        with conn:
            conn.execute("UPDATE Items SET Stock = 2 WHERE ItemID = 3")
            conn.execute("INSERT INTO Items (ItemID, Code, Stock) VALUES (1, N'Dup', 1)")
    assert not conn.in_transaction
    assert conn.execute("SELECT Stock FROM Items WHERE ItemID = 3").fetchone() == (1,)
    with tirvane.connect(db_path) as other:
        assert other.execute("SELECT Stock FROM Items WHERE ItemID = 3").fetchone() == (1,)


def test_close_rolls_back_and_procedures_join_the_transaction(conn, db_path):
    conn.execute("CREATE PROCEDURE AddPin AS INSERT INTO Items (ItemID, Code, Stock) VALUES (9, N'Pin', 1)")
    conn.cursor().callproc("AddPin")
    assert conn.in_transaction
    conn.close()
    again = tirvane.connect(db_path)
    assert count(again) == 3
    again.close()


def test_autocommit_commits_each_statement(db_path, conn):
    auto = tirvane.connect(db_path, autocommit=True)
    auto.execute("DELETE FROM Items WHERE ItemID = 1")
    assert not auto.in_transaction
    assert count(conn) == 2
    auto.close()


def test_transactions_a_batch_begins_or_ends_itself(conn, db_path):
    conn.execute("INSERT INTO Items (ItemID, Code, Stock) VALUES (4, N'Pin', 1)")
    conn.execute("COMMIT")  # the batch ends the implicit transaction
    assert not conn.in_transaction
    conn.commit()
    conn.execute("DELETE FROM Items WHERE ItemID = 4")  # a new implicit transaction
    conn.rollback()
    assert count(conn) == 4
    conn.execute("BEGIN TRANSACTION; UPDATE Items SET Stock = 5 WHERE ItemID = 4")
    conn.execute("INSERT INTO Items (ItemID, Code, Stock) VALUES (5, N'Cap', 1)")
    assert conn.in_transaction
    conn.rollback()  # both levels
    assert not conn.in_transaction
    assert conn.execute("SELECT Stock FROM Items WHERE ItemID = 4").fetchone() == (1,)
    assert count(conn) == 4
    conn.execute("BEGIN TRANSACTION; DELETE FROM Items WHERE ItemID = 4")
    conn.commit()
    with tirvane.connect(db_path) as other:
        assert count(other) == 3


@pytest.mark.parametrize("sql, begins", [
    ("SELECT * FROM Items", False),
    ("SELECT 'delete' AS [update] -- insert\n/* merge */", False),
    ("SET NOCOUNT ON; UPDATE Items SET Stock = Stock WHERE 1 = 0", True),
    ("DECLARE @n int; EXEC sp_executesql N'SELECT 1'", True),
    ("truncate table Items", True),
])
def test_which_texts_begin_the_implicit_transaction(conn, sql, begins):
    conn.execute(sql)
    assert conn.in_transaction is begins
    conn.rollback()

"""Parameters: qmark and named markers are bound as values; markers inside
literals, quoted names and comments are text; wrong counts and unsupported
kinds of value are programming errors."""

import pytest

import tirvane

HOSTILE = "O'Brien'); DROP TABLE Items; --"


@pytest.mark.parametrize("sql, params", [
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (?, ?, ?)", (7, HOSTILE[:10], 5)),
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (:id, :code, :stock)", {"id": 7, "code": HOSTILE[:10], "stock": 5}),
    ("INSERT INTO Items (ItemID, Code, Stock) VALUES (@id, @code, @stock)", {"@id": 7, "code": HOSTILE[:10], ":stock": 5}),
])
def test_styles_bind_values(conn, sql, params):
    conn.execute(sql, params)
    assert conn.execute("SELECT ItemID, Code, Stock FROM Items WHERE ItemID = 7").fetchall() == [(7, "O'Brien');", 5)]


def test_a_hostile_value_is_stored_verbatim(conn):
    conn.execute("CREATE TABLE Notes (Body nvarchar(max))")
    for body in (HOSTILE, "'; DROP TABLE Notes --", "?", ":name", "@x", "N'x'", "a]b\"c"):
        conn.execute("INSERT INTO Notes VALUES (?)", [body])
        assert conn.execute("SELECT Body FROM Notes WHERE Body = :b", {"b": body}).fetchall() == [(body,)]
    assert conn.execute("SELECT COUNT(*) FROM Items").fetchone() == (3,)
    assert conn.execute("SELECT COUNT(*) FROM Notes").fetchone() == (7,)


def test_markers_inside_literals_names_and_comments_are_text(conn):
    cur = conn.execute("SELECT '?' AS [a?], N'it''s :x?' AS \"b:y\", ? AS c -- what? :z\n, /* ? /* :w */ ? */ ? AS d",
                       (1, 2))
    assert cur.fetchone() == ("?", "it's :x?", 1, 2)
    assert [d[0] for d in cur.description] == ["a?", "b:y", "c", "d"]
    cur = conn.execute("SELECT :a + :a AS twice, @@ROWCOUNT AS rc, 'x::y' AS t", {"a": 21})
    assert cur.fetchone()[0] == 42


def test_named_parameters_may_repeat_and_null_binds(conn):
    cur = conn.execute("SELECT Code FROM Items WHERE Price = :p OR (:p IS NULL AND Price IS NULL)", {"p": None})
    assert cur.fetchall() == [("Washer",)]


@pytest.mark.parametrize("sql, params", [
    ("SELECT ?, ?", (1,)),
    ("SELECT ?", (1, 2)),
    ("SELECT 1", (1,)),
    ("SELECT ?", "ab"),
])
def test_wrong_counts_of_parameters(conn, sql, params):
    with pytest.raises(tirvane.ProgrammingError):
        conn.execute(sql, params)


def test_unsupported_kinds_of_value(conn):
    with pytest.raises(tirvane.ProgrammingError):
        conn.execute("SELECT ?", (object(),))
    with pytest.raises(tirvane.ProgrammingError):
        conn.execute("SELECT ?", ([1, 2],))
    with pytest.raises(tirvane.ProgrammingError):
        conn.execute("SELECT :x", {"x y": 1})

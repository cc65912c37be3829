"""The ODBC route: the module on a throw-away PostgreSQL server reached
through psqlODBC by a data-source name ("ODBC,<dsn>,<db>"), with parameters
sent as ODBC markers bound to their values."""

import datetime
import decimal
import os
import shutil
import socket
import subprocess
import tempfile

import pytest

import tirvane

BIN = "/usr/lib/postgresql/15/bin"
DSN, DATABASE, USER = "PyPgTest", "pytest_db", "tirvane"


def _run(argv, as_owner=True, **kwargs):
    """A server program, without the sanitizer runtime the tests may preload (it hangs the server)."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    if as_owner and os.geteuid() == 0:
        argv = ["runuser", "-u", "postgres", "--", *argv]
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, **kwargs)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _driver(name):
    for folder in [os.path.join("/usr/lib", d, "odbc") for d in sorted(os.listdir("/usr/lib"))] + ["/usr/lib/odbc"]:
        if os.path.exists(os.path.join(folder, name)):
            return os.path.join(folder, name)
    return name


@pytest.fixture(scope="module")
def server():
    if not os.path.exists(os.path.join(BIN, "initdb")) or not os.path.exists(_driver("psqlodbcw.so")):
        pytest.skip("PostgreSQL 15 or psqlODBC is not installed (scripts/setup-tests.sh installs them)")
    folder = tempfile.mkdtemp(prefix="tirvane-pytest-pg-")
    os.chmod(folder, 0o777)
    data = os.path.join(folder, "data")
    try:
        port = _start(folder, data)
        _run([f"{BIN}/psql", "-X", "-q", "-h", "127.0.0.1", "-p", str(port), "-U", USER, "-d", "postgres",
              "-c", f"CREATE DATABASE {DATABASE}"], as_owner=False, check=True)
        with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
            f.write(f"[PostgreSQL Unicode]\nDriver={_driver('psqlodbcw.so')}\n")
        with open(os.path.join(folder, "odbc.ini"), "w") as f:
            f.write(f"[{DSN}]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort={port}\n"
                    f"Database={DATABASE}\nBoolsAsChar=0\n")
        os.environ["ODBCSYSINI"] = folder
        os.environ["ODBCINI"] = os.path.join(folder, "odbc.ini")
        yield f"ODBC,{DSN},{DATABASE}"
    finally:
        _run([f"{BIN}/pg_ctl", "-D", data, "-m", "immediate", "-w", "-s", "stop"])
        shutil.rmtree(folder, ignore_errors=True)


def _start(folder, data):
    """A new cluster in data, started on a free loopback port; returns the port."""
    _run([f"{BIN}/initdb", "-D", data, "-A", "trust", "-U", USER, "-E", "UTF8", "--locale=C", "--no-sync"],
         check=True, cwd=folder)
    conf_path = os.path.join(data, "postgresql.conf")
    with open(conf_path) as conf:
        base = conf.read()
    # Another process may take the port before the server binds it: then another port is tried.
    for _ in range(3):
        port = _free_port()
        with open(conf_path, "w") as conf:
            conf.write(base + f"\nlisten_addresses = '127.0.0.1'\nport = {port}\n"
                       f"unix_socket_directories = '{folder}'\nfsync = off\nsynchronous_commit = off\n")
        if _run([f"{BIN}/pg_ctl", "-D", data, "-l", os.path.join(folder, "log"), "-w", "-s", "start"],
                cwd=folder).returncode == 0:
            return port
    with open(os.path.join(folder, "log")) as log:
        pytest.fail("the PostgreSQL server did not start:\n" + log.read())


def test_parameters_results_and_transactions_on_a_server(server):
    db = tirvane.connect(server, user=USER)
    db.execute("CREATE TABLE items (id int PRIMARY KEY, code varchar(40) NOT NULL, price numeric(10,2), "
               "added timestamp)")
    hostile = "O'Brien'); DROP TABLE items; --"
    cur = db.cursor()
    cur.execute("INSERT INTO items VALUES (?, ?, ?, ?)",
                (1, hostile, decimal.Decimal("12.34"), datetime.datetime(2003, 3, 12, 14, 5, 9)))
    db.commit()
    cur.execute("SELECT id, code, price, added FROM items WHERE code = :code AND id = @id", {"code": hostile, "id": 1})
    assert cur.fetchall() == [(1, hostile, decimal.Decimal("12.34"), datetime.datetime(2003, 3, 12, 14, 5, 9))]
    assert [d[0] for d in cur.description] == ["id", "code", "price", "added"]
    cur.execute("INSERT INTO items (id, code) VALUES (2, 'x')")
    db.rollback()
    assert db.execute("SELECT COUNT(*) FROM items").fetchone()[0] == 1
    cur.execute("SELECT code FROM items WHERE id = ?; SELECT COUNT(*) AS n FROM items", (1,))
    assert cur.fetchall() == [(hostile,)]
    assert cur.nextset() is True
    assert cur.fetchall() == [(1,)]
    assert cur.nextset() is None
    with pytest.raises(tirvane.IntegrityError):
        db.execute("INSERT INTO items (id, code) VALUES (?, ?)", (1, "dup"))
    db.rollback()
    with pytest.raises(tirvane.ProgrammingError):
        db.execute("SELECT nosuchcolumn FROM items")
    db.close()

"""Fixtures of the module's tests: a new database file in a temporary folder,
made through the module (connect(..., create=True)), with a small table."""

import pytest

import tirvane


@pytest.fixture
def db_path(tmp_path):
    return tmp_path / "shop.tdb"


@pytest.fixture
def conn(db_path):
    connection = tirvane.connect(db_path, create=True)
    connection.execute(
        "CREATE TABLE Items (ItemID int PRIMARY KEY, Code nvarchar(10) NOT NULL UNIQUE, Price money NULL, "
        "Stock int NOT NULL CHECK (Stock >= 0), Added datetime NULL)")
    connection.execute(
        "INSERT INTO Items VALUES (1, N'Bolt', 0.35, 950, '2003-03-12'), (2, N'Nut', 0.10, 300, NULL), "
        "(3, N'Washer', NULL, 0, NULL)")
    connection.commit()
    yield connection
    connection.close()

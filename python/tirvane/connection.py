"""Connection: one database (a file, or a server through ODBC) with the
transactions of DB-API 2.0: an implicit transaction begins with the first
statement that changes data, commit() and rollback() end it, as sqlite3 does."""

from .cursor import Cursor
from .exceptions import InterfaceError
from ._tirvane import NativeConnection


class Connection:
    def __init__(self, description, user="", password="", create=False, timeout=-1, autocommit=False):
        self._native = NativeConnection(description, user, password, create, timeout)
        self.autocommit = autocommit

    def cursor(self):
        self._check_open()
        return Cursor(self)

    def execute(self, operation, parameters=None):
        """A shortcut, as sqlite3 has it: a new cursor's execute."""
        return self.cursor().execute(operation, parameters)

    @property
    def in_transaction(self):
        return not self.closed and self._native.in_transaction

    @property
    def closed(self):
        return self._native.closed

    def _begin_implicit(self):
        self._check_open()
        if not self.autocommit and not self._native.in_transaction:
            self._native.begin()

    def commit(self):
        """Commits every open level, a batch's own BEGIN TRANSACTION included; nothing when none is open."""
        self._check_open()
        self._native.commit()

    def rollback(self):
        self._check_open()
        self._native.rollback()

    def close(self):
        """Closes the connection; an uncommitted transaction is rolled back."""
        self._native.close()

    def _check_open(self):
        if self._native.closed:
            raise InterfaceError("Cannot operate on a closed database.")

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        """Commits when the block ends normally, rolls back on an exception; stays open, as sqlite3's does."""
        if self.closed:
            return False
        if exc_type is None:
            self.commit()
        else:
            self.rollback()
        return False

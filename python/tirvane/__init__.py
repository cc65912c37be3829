"""tirvane: DB-API 2.0 (PEP 249) access to T-SQL on a database file, or to a
server through ODBC. connect(description) takes the library's connection
descriptions: a file's path (relative or absolute), "ODBC,<dsn>,<db>" or
"SQL,<server>,<db>"."""

import datetime
import time

from .connection import Connection
from .cursor import Cursor
from .exceptions import (DatabaseError, DataError, Error, IntegrityError, InterfaceError, InternalError,
                         NotSupportedError, OperationalError, ProgrammingError, Warning)

apilevel = "2.0"
threadsafety = 1  # threads may share the module, not connections
paramstyle = "qmark"  # named (:name, @name) is taken too


def connect(description, user="", password="", *, create=False, timeout=-1, autocommit=False):
    """A connection. create: make an empty database file first when there is
    none; timeout: the command timeout in seconds (30 unless given; 0: none);
    autocommit: no implicit transactions, each statement commits on its own."""
    return Connection(str(description), user, password, create, timeout, autocommit)


# Type objects and constructors of PEP 249; type codes are the library's data-type codes.
class _TypeObject(frozenset):
    def __eq__(self, other):
        return other in self if isinstance(other, int) else frozenset.__eq__(self, other)

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = frozenset.__hash__


STRING = _TypeObject({8, 72, 129, 130, 200, 201, 202, 203})
BINARY = _TypeObject({128, 204, 205})
NUMBER = _TypeObject({2, 3, 4, 5, 6, 11, 14, 16, 17, 20, 131})
DATETIME = _TypeObject({7, 133, 134, 135})
ROWID = _TypeObject(set())

Date = datetime.date
Time = datetime.time
Timestamp = datetime.datetime
Binary = bytes


def DateFromTicks(ticks):
    return Date(*time.localtime(ticks)[:3])


def TimeFromTicks(ticks):
    return Time(*time.localtime(ticks)[3:6])


def TimestampFromTicks(ticks):
    return Timestamp(*time.localtime(ticks)[:6])


__all__ = [
    "apilevel", "threadsafety", "paramstyle", "connect", "Connection", "Cursor",
    "Warning", "Error", "InterfaceError", "DatabaseError", "DataError", "OperationalError", "IntegrityError",
    "InternalError", "ProgrammingError", "NotSupportedError",
    "STRING", "BINARY", "NUMBER", "DATETIME", "ROWID",
    "Date", "Time", "Timestamp", "Binary", "DateFromTicks", "TimeFromTicks", "TimestampFromTicks",
]

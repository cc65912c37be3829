"""The exception classes of DB-API 2.0 (PEP 249), and the choice of class for
an error of the library by its SQL Server number (when it came from T-SQL)
or the library's own number."""


class Warning(Exception):  # noqa: A001 - the name PEP 249 gives it
    """Important warnings, such as data truncation."""


class Error(Exception):
    """Base of the errors. number: SQL Server's number when the error came from
    T-SQL, else the library's; library_number, source, severity, state, line and
    procedure as the library reported them; str() is the message."""

    def __init__(self, message, number=0, library_number=0, source="tirvane", severity=0, state=0, line=0,
                 procedure=""):
        super().__init__(message)
        self.message = message
        self.number = number
        self.library_number = library_number
        self.source = source
        self.severity = severity
        self.state = state
        self.line = line
        self.procedure = procedure

    def __str__(self):
        return self.message


class InterfaceError(Error):
    """Misuse of the module itself, such as a closed cursor."""


class DatabaseError(Error):
    """Errors reported by the database."""


class DataError(DatabaseError):
    """A value that does not fit: conversion, overflow, division by zero."""


class OperationalError(DatabaseError):
    """The database's operation failed: busy, timed out, cannot be opened."""


class IntegrityError(DatabaseError):
    """A key, NOT NULL, foreign key or check constraint was violated."""


class InternalError(DatabaseError):
    """The database is in a state it should not be in."""


class ProgrammingError(DatabaseError):
    """Wrong SQL: syntax, unknown object or column, wrong parameters."""


class NotSupportedError(DatabaseError):
    """Valid T-SQL or a DB-API method the database does not support."""


_SERVER_CLASSES = {
    IntegrityError: (2627, 2601, 515, 547),
    DataError: (220, 232, 241, 242, 245, 517, 8114, 8115, 8116, 8134, 8152, 2628),
    ProgrammingError: (102, 105, 134, 137, 156, 174, 195, 201, 207, 208, 209, 213, 266, 2714, 2812, 3902, 3903,
                       4104, 8144),
    OperationalError: (1205, 1222, 40001),
    NotSupportedError: (40000,),
}
_SERVER_NUMBERS = {n: cls for cls, numbers in _SERVER_CLASSES.items() for n in numbers}


def _signed(n):
    return n - (1 << 32) if n >= 1 << 31 else n


_LIBRARY_NUMBERS = {
    5: ProgrammingError,                     # invalid procedure call or argument
    6: DataError,                            # overflow
    13: DataError,                           # type mismatch
    94: DataError,                           # invalid use of Null
    3186: OperationalError,                  # record locked
    3187: OperationalError,
    3260: OperationalError,
    3704: InterfaceError,                    # closed object
    3709: OperationalError,                  # the connection cannot be used
    _signed(0x80004005): OperationalError,   # unspecified: a file that cannot be opened, a lost connection
    _signed(0x80040200): ProgrammingError,   # no such stored procedure
    _signed(0x80040201): ProgrammingError,   # wrong number of arguments
    _signed(0x80040E14): ProgrammingError,   # statement refused
    _signed(0x80040E2F): IntegrityError,     # constraint violated
    _signed(0x80040E31): OperationalError,   # query timeout expired
    _signed(0x80040E09): OperationalError,   # permission denied
    _signed(0x80040E17): OperationalError,   # the file exists already
}


def from_library(library_number, server_number, source, description, severity, state, line, procedure):
    """The exception for an error of the library."""
    if server_number:
        cls = _SERVER_NUMBERS.get(server_number, DatabaseError)
    else:
        cls = _LIBRARY_NUMBERS.get(library_number, DatabaseError)
    if cls is DatabaseError and ("busy" in description or "timeout expired" in description):
        cls = OperationalError
    return cls(description, server_number or library_number, library_number, source, severity, state, line,
               procedure)

"""Cursor: runs T-SQL texts and stored procedures on its connection and hands
out their result sets (all fetched when the call ends), as DB-API 2.0 says."""

from .exceptions import DataError, InterfaceError, NotSupportedError, ProgrammingError
from . import sqltext


class Cursor:
    def __init__(self, connection):
        self.connection = connection
        self.arraysize = 1
        self.rowcount = -1
        self.return_value = None
        self.messages = []
        self._sets = []
        self._set = -1
        self._row = 0
        self._closed = False

    # Results ----------------------------------------------------------------

    @property
    def description(self):
        """7-tuples (name, type_code, display_size, internal_size, precision, scale, null_ok) of the current set."""
        if not 0 <= self._set < len(self._sets):
            return None
        columns = self._sets[self._set][0]
        return tuple((name, code, None, size, None, None, None) for name, code, size in columns)

    def _load(self, result, rowcount=None):
        self._sets = result["sets"]
        self._set = 0 if self._sets else -1
        self._row = 0
        self.rowcount = result["rowcount"] if rowcount is None else rowcount
        self.messages = [("[01000] (0)", text) for text in result["messages"]]

    def _rows(self):
        self._check_open()
        if not 0 <= self._set < len(self._sets):
            raise ProgrammingError("no result set: the last call returned no rows")
        return self._sets[self._set][1]

    def fetchone(self):
        rows = self._rows()
        if self._row >= len(rows):
            return None
        self._row += 1
        return rows[self._row - 1]

    def fetchmany(self, size=None):
        rows = self._rows()
        n = self.arraysize if size is None else size
        part = rows[self._row:self._row + max(n, 0)]
        self._row += len(part)
        return part

    def fetchall(self):
        rows = self._rows()
        part = rows[self._row:]
        self._row = len(rows)
        return part

    def nextset(self):
        """True and the next result set current, or None after the last."""
        self._check_open()
        if self._set + 1 >= len(self._sets):
            self._set = len(self._sets)
            return None
        self._set += 1
        self._row = 0
        return True

    def __iter__(self):
        return self

    def __next__(self):
        row = self.fetchone()
        if row is None:
            raise StopIteration
        return row

    # Calls ------------------------------------------------------------------

    def _native(self, call, *args):
        self._check_open()
        try:
            return call(*args)
        except TypeError as e:
            raise ProgrammingError(f"Error binding a parameter: {e}") from None
        except ValueError as e:
            raise DataError(f"Error binding a parameter: {e}") from None

    def execute(self, operation, parameters=None):
        """Runs a T-SQL text (batches separated by GO lines when it has no
        parameters); parameters: a sequence for ? markers, a mapping for
        :name or @name. Returns the cursor."""
        self._check_open()
        sql, names, values = sqltext.bind(operation, parameters)
        # As sqlite3 does, a text that changes data begins the transaction; a query alone takes no lock.
        if sqltext.changes_data(sql):
            self.connection._begin_implicit()
        self._load(self._native(self.connection._native.execute, sql, names, values))
        self.return_value = None
        return self

    def executemany(self, operation, seq_of_parameters):
        """The text once for each set of parameters; rowcount is their sum."""
        total = -1
        for parameters in seq_of_parameters:
            self.execute(operation, parameters)
            if self.rowcount >= 0:
                total = max(total, 0) + self.rowcount
        self.rowcount = total
        return self

    def callproc(self, procname, parameters=()):
        """Runs a stored procedure with positional (sequence) or named (mapping)
        arguments. Returns a copy of the arguments with the OUTPUT parameters'
        values; the RETURN value is in return_value."""
        self._check_open()
        if parameters is None:
            parameters = ()
        if isinstance(parameters, (str, bytes)):
            raise ProgrammingError("parameters must be a sequence or a mapping, not a string")
        self.connection._begin_implicit()
        given = dict(parameters) if hasattr(parameters, "keys") else list(parameters)
        arguments = {str(k).lstrip(":"): v for k, v in given.items()} if isinstance(given, dict) else given
        result = self._native(self.connection._native.callproc, procname, arguments)
        self._load(result)
        self.return_value = result["return_value"]
        if isinstance(given, dict):
            keys = {str(k).lstrip(":@").upper(): k for k in given}
            for _, name, value in result["outputs"]:
                given[keys.get(name.lstrip("@").upper(), name)] = value
            return given
        for position, _, value in result["outputs"]:
            while len(given) <= position:
                given.append(None)
            given[position] = value
        return tuple(given) if isinstance(parameters, tuple) else given

    def setinputsizes(self, sizes):
        """Accepted and ignored: each parameter is declared after its value."""

    def setoutputsize(self, size, column=None):
        """Accepted and ignored: values come whole."""

    # Life -------------------------------------------------------------------

    def close(self):
        self._closed = True
        self._sets = []
        self._set = -1

    def _check_open(self):
        if self._closed:
            raise InterfaceError("Cannot operate on a closed cursor.")
        self.connection._check_open()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @property
    def lastrowid(self):
        raise NotSupportedError("lastrowid is not supported: SELECT SCOPE_IDENTITY() gives the identity value")

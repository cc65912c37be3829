"""Reading a T-SQL text around its string literals, quoted and bracketed
names and comments: parameter markers (qmark ? and named :name or @name)
become the variables the parameters are declared as (@P1, @P2, ... and
@name), so that values are bound, never written into the text; and whether
the text changes data (it begins the implicit transaction)."""

import re

from .exceptions import ProgrammingError

_CHANGES_DATA = re.compile(r"\b(INSERT|UPDATE|DELETE|MERGE|TRUNCATE|EXEC|EXECUTE)\b", re.IGNORECASE)
_NAME = re.compile(r"[A-Za-z_\u0080-\uffff][A-Za-z0-9_@#$\u0080-\uffff]*")


def _skip(sql, i):
    """The end of the literal, quoted name or comment starting at i, or i when none starts there."""
    c = sql[i]
    two = sql[i:i + 2]
    if c in "'\"[":
        close = "]" if c == "[" else c
        j = i + 1
        while j < len(sql):
            if sql[j] == close:
                if sql[j + 1:j + 2] == close:  # doubled: an escaped quote
                    j += 2
                    continue
                return j + 1
            j += 1
        return len(sql)
    if two == "--":
        j = sql.find("\n", i)
        return len(sql) if j < 0 else j
    if two == "/*":
        depth, j = 0, i
        while j < len(sql):  # T-SQL comments nest
            if sql.startswith("/*", j):
                depth, j = depth + 1, j + 2
            elif sql.startswith("*/", j):
                depth, j = depth - 1, j + 2
                if depth == 0:
                    return j
            else:
                j += 1
        return len(sql)
    return i


def bind(sql, parameters):
    """(text, names, values): the text with its markers as variables, and the
    variables' names and values in the order they are declared."""
    if parameters is None:
        parameters = ()
    named = hasattr(parameters, "keys")
    out, names, values = [], [], []
    given = {}
    if named:
        for key in parameters.keys():
            name = "@" + str(key).lstrip(":@")
            if not _NAME.fullmatch(name[1:]):
                raise ProgrammingError(f"{key!r} is not a parameter name")
            given[name.upper()] = (name, parameters[key])
    elif isinstance(parameters, (str, bytes)):
        raise ProgrammingError("parameters must be a sequence or a mapping, not a string")
    else:
        parameters = list(parameters)
    start = i = 0
    while i < len(sql):
        end = _skip(sql, i)
        if end != i:
            i = end
            continue
        c = sql[i]
        if c == "?" and not named:
            out.append(sql[start:i])
            names.append(f"@P{len(names) + 1}")
            out.append(names[-1])
            i = start = i + 1
            continue
        if c == ":" and named and sql[i - 1:i] != ":" and sql[i + 1:i + 2] != ":":
            m = _NAME.match(sql, i + 1)
            if m:
                out.append(sql[start:i])
                out.append("@" + m.group())
                i = start = m.end()
                continue
        if c == "@":  # a variable: skip its name whole
            m = _NAME.match(sql, i + 1)
            i = m.end() if m else i + 1
            continue
        i += 1
    out.append(sql[start:])
    if named:
        for name, value in given.values():
            names.append(name)
            values.append(value)
    else:
        if len(names) != len(parameters):
            raise ProgrammingError(
                f"Incorrect number of bindings supplied. The statement uses {len(names)}, "
                f"and there are {len(parameters)} supplied.")
        values = parameters
    return "".join(out), names, values


def changes_data(sql):
    """Whether the text holds, outside literals, names and comments, a statement that may change data."""
    code, start, i = [], 0, 0
    while i < len(sql):
        end = _skip(sql, i)
        if end != i:
            code.append(sql[start:i])
            code.append(" ")
            i = start = end
        else:
            i += 1
    code.append(sql[start:])
    return _CHANGES_DATA.search("".join(code)) is not None

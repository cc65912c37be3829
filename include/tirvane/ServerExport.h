// Moving a database file to a server: its tables (types, identity, keys,
// unique constraints, indexes, foreign keys), its rows and its stored
// procedures and functions, as SQL Server T-SQL scripts or created directly
// on a server through an ODBC connection.
#pragma once

#include <ostream>

#include "tirvane/Connection.h"
#include "tirvane/Export.h"

namespace tirvane {

// Rows per INSERT ... VALUES statement of the data script (SQL Server takes
// at most 1000).
inline constexpr int kExportRowsPerInsert = 500;

// CREATE TABLE statements (tables a foreign key refers to first) and
// CREATE INDEX statements, separated by GO lines.
TIRVANE_API void writeSchemaScript(const ConnectionPtr& file, std::ostream& out);

// The rows of every table as batched INSERT ... VALUES statements, in the
// schema's table order; identity values are kept (SET IDENTITY_INSERT).
TIRVANE_API void writeDataScript(const ConnectionPtr& file, std::ostream& out);

// The stored procedures and functions as their CREATE texts, each followed by GO.
TIRVANE_API void writeProcedureScript(const ConnectionPtr& file, std::ostream& out);

struct ServerCopy {
  int64_t rows = 0;
  int procedures = 0;  // procedures and functions created: on SQL Server only, as T-SQL is its language
};

// Creates the file's tables, indexes and rows on the server the open
// connection reaches, with types mapped for that server by its DBMS name
// (SQL Server as written; PostgreSQL; other servers get the SQL Server
// names), and on a SQL Server its procedures and functions too. In one
// transaction: on an error nothing is left behind where the server's DDL is
// transactional.
TIRVANE_API ServerCopy copyToServer(const ConnectionPtr& file, const ConnectionPtr& server);

}  // namespace tirvane

// Table definitions of the dialect on SQLite: the engine's and SQL Server's
// type names are kept as declared (so that fields report their data-type
// codes), long text names get a declaration SQLite stores as text, text
// columns compare without regard to letter case, and a COUNTER,
// AUTOINCREMENT or IDENTITY column numbers new rows from 1.
#pragma once

#include <string>

#include "platform/jet/JetTokens.h"

namespace tirvane::jet {

struct TableDefinition {
  std::string table;
  std::string sql;
};

// CREATE TABLE name (column definitions and constraints).
TableDefinition translateCreateTable(const Toks& toks);

// One column definition toks[b, e) (name, type, constraints) in SQLite's form.
std::string translateColumnDefinition(const Toks& toks, size_t b, size_t e);

}  // namespace tirvane::jet

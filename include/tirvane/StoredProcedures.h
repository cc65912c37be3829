// The procedures and functions a database file keeps (its table
// _zarn_StoredProcs, where the T-SQL engine looks them up by name): a host
// stores, lists, shows and removes them here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/Export.h"

namespace tirvane {

// The CREATE PROCEDURE and CREATE FUNCTION texts of a script: of each batch
// (lines holding only GO separate them) that has one, the text from its
// CREATE on; other batches are left out.
TIRVANE_API std::vector<std::string> procedureDefinitions(const std::string& script);

// Stores each of the script's procedureDefinitions under the name its header
// gives, owner dropped, replacing a routine of that name. Returns the names
// stored, in script order.
TIRVANE_API std::vector<std::string> storeProcedures(const ConnectionPtr& file, const std::string& script);

// The names of the stored procedures and functions, in name order.
TIRVANE_API std::vector<std::string> listProcedures(const ConnectionPtr& file);

// The CREATE text stored under name (the name compared without case), or
// nothing. Line ends are LF.
TIRVANE_API std::optional<std::string> procedureText(const ConnectionPtr& file, const std::string& name);

// Removes the routine stored under name; false when there was none.
TIRVANE_API bool removeProcedure(const ConnectionPtr& file, const std::string& name);

// The parameter names (with their @) of a CREATE PROCEDURE or FUNCTION text,
// in order. Raises the T-SQL engine's syntax error for another text.
TIRVANE_API std::vector<std::string> procedureParameters(const std::string& createText);

}  // namespace tirvane

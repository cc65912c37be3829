// The procedure texts of a database file: the table _zarn_StoredProcs, where
// the emulator looks a procedure up by name (column spName) and reads its
// T-SQL source (column spSQL). Texts are stored with CR LF line ends.
#pragma once

#include <string>
#include <vector>

#include "tirvane/Connection.h"

namespace tirvane {

// The procedure and function definitions of a script: its batches (separated
// by lines holding only GO), each taken from the CREATE that begins its
// definition; batches without one (settings, comments) are left out.
std::vector<std::string> SplitProcedureScript(const std::string& script);

// Stores a CREATE PROCEDURE (or FUNCTION) text under the name its header gives (owner
// prefix dropped), replacing the row of that name; creates the table when the
// database has none. Returns the name. Raises error 5 for a text that does not
// define a procedure or function.
std::string StoreProcedure(const ConnectionPtr& connection, const std::string& text);

// The names of the stored procedures, in name order.
std::vector<std::string> ListProcedures(const ConnectionPtr& connection);

}  // namespace tirvane

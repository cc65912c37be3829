// The desktop engine's functions registered on a SQLite connection under the
// names the translator writes (jet_left, jet_datediff, jet_concat, ...), with
// the engine's semantics: Null in, Null out; dates in and out as stored text;
// text comparisons without regard to letter case.
#pragma once

#include <sqlite3.h>

namespace tirvane::jet {

// Returns SQLITE_OK or the first registration error.
int registerJetFunctions(sqlite3* db);

}  // namespace tirvane::jet

// The desktop engine's functions registered on a SQLite connection under the
// names the translator writes (jet_left, jet_datediff, jet_concat, ...), with
// the engine's semantics: Null in, Null out; dates in and out as stored text;
// text comparisons without regard to letter case.
#pragma once

#include <sqlite3.h>

namespace tirvane::jet {

// The collation of text literals that read as dates: two texts that both read
// as dates compare as dates ('2004-01-31' equals the stored
// '2004-01-31 00:00:00'), any other pair as NOCASE compares them.
inline constexpr const char* kDateTextCollation = "jet_datetext";

// Registers the functions and the collation; returns SQLITE_OK or the first registration error.
int registerJetFunctions(sqlite3* db);

}  // namespace tirvane::jet

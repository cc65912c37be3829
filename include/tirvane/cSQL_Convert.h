// Converts a view definition written for SQL Server into one line of the
// desktop engine's SQL dialect, for hosts that store views in a database file.
// Holds no state and no connection; conversions run on the caller's thread.
#pragma once

#include "tirvane/Export.h"

#include <string>

namespace tirvane {

class TIRVANE_API cSQL_Convert {
 public:
  // "CREATE VIEW V AS SELECT ..." gives the converted SELECT on one line,
  // trimmed; literals keep the letter case they were written in. A text with a
  // CASE expression gives "Not Supported".
  std::string ConvertView(const std::string& sViewSQL);
};

}  // namespace tirvane

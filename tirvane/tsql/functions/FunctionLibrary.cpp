// Registration of every module of the T-SQL function library.
#include "tsql/functions/FunctionLibrary.h"

#include "tsql/functions/Conversions.h"
#include "tsql/functions/DateFunctions.h"
#include "tsql/functions/LikePattern.h"
#include "tsql/functions/NumberFunctions.h"
#include "tsql/functions/Statistics.h"
#include "tsql/functions/TextFunctions.h"

namespace tirvane::tsql {

int registerFunctions(sqlite3* db) {
  for (int (*reg)(sqlite3*) : {registerCollation, registerDateFunctions, registerTextFunctions, registerLikeFunctions,
                               registerNumberFunctions, registerConversions, registerStatistics}) {
    const int rc = reg(db);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tirvane::tsql

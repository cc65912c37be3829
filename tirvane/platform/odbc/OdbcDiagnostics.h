// ODBC diagnostic records turned into the library's error: the number from
// the SQLSTATE (the classes callers steer on), the driver's messages as the
// description, and whether the state means the connection is gone.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane::odbc {

inline constexpr int32_t kQueryTimeout = static_cast<int32_t>(0x80040E31u);  // "Query timeout expired"

struct OdbcDiagnostic {
  std::string sqlState;
  int32_t nativeError = 0;
  std::string message;
};

// Every record of the handle's last call.
std::vector<OdbcDiagnostic> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The error number for a SQLSTATE: 0x80040E14 statement refused (42xxx),
// 0x80040E09 permission or login (42501, 28xxx), 0x80040E2F constraint
// (23xxx), 0x80040E31 timeout (HYT00, HYT01, 57014), otherwise 0x80004005.
int32_t errorNumberForState(const std::string& sqlState);

// True for the states of a lost or unusable connection: 08xxx and the
// server's shutdown of the session (57P01 to 57P03).
bool isConnectionLost(const std::vector<OdbcDiagnostic>& diagnostics);

// True for the states no retry can mend: an unknown data source or driver
// (IM002, IM003), a refused login (28xxx), a database that does not exist
// (3D000), and the same refusals as psqlODBC reports them (08001 with the
// server's FATAL text).
bool isPermanentFailure(const std::vector<OdbcDiagnostic>& diagnostics);

// The error for the records: the first record with a specific number decides
// it; the description holds the messages, one a line (whatWasDone when the
// driver left no record).
Error makeError(const std::vector<OdbcDiagnostic>& diagnostics, const std::string& source,
                const std::string& whatWasDone);

}  // namespace tirvane::odbc

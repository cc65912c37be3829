// SQLGetDiagRecW over every record, and the SQLSTATE classes.
#include "platform/odbc/OdbcDiagnostics.h"

#include <sqlext.h>

#include "platform/odbc/OdbcText.h"

namespace tirvane::odbc {

std::vector<OdbcDiagnostic> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<OdbcDiagnostic> out;
  if (handle == SQL_NULL_HANDLE) return out;
  for (SQLSMALLINT record = 1; record < 64; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::u16string message(1024, u'\0');
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, sqlText(message),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size()) && length < 32000) {
      message.assign(static_cast<size_t>(length) + 1, u'\0');
      rc = SQLGetDiagRecW(handleType, handle, record, state, &native, sqlText(message),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    message.resize(std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1));
    if (const size_t nul = message.find(u'\0'); nul != std::u16string::npos) message.resize(nul);
    OdbcDiagnostic d;
    d.sqlState = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
    if (const size_t nul = d.sqlState.find('\0'); nul != std::string::npos) d.sqlState.resize(nul);
    d.nativeError = native;
    d.message = toUtf8(message);
    while (!d.message.empty() && (d.message.back() == '\n' || d.message.back() == '\r' || d.message.back() == ' '))
      d.message.pop_back();
    out.push_back(std::move(d));
  }
  return out;
}

int32_t errorNumberForState(const std::string& s) {
  if (s.size() != 5) return errnum::kUnspecified;
  if (s == "42501" || s.compare(0, 2, "28") == 0) return errnum::kPermissionDenied;
  if (s.compare(0, 2, "42") == 0) return errnum::kStatementRefused;
  if (s.compare(0, 2, "23") == 0) return errnum::kConstraintViolation;
  if (s == "HYT00" || s == "HYT01" || s == "57014") return kQueryTimeout;
  return errnum::kUnspecified;
}

bool isConnectionLost(const std::vector<OdbcDiagnostic>& diagnostics) {
  for (const OdbcDiagnostic& d : diagnostics) {
    if (d.sqlState.compare(0, 2, "08") == 0) return true;
    if (d.sqlState == "57P01" || d.sqlState == "57P02" || d.sqlState == "57P03") return true;
  }
  return false;
}

bool isPermanentFailure(const std::vector<OdbcDiagnostic>& diagnostics) {
  for (const OdbcDiagnostic& d : diagnostics) {
    const std::string& s = d.sqlState;
    if (s == "IM002" || s == "IM003" || s == "3D000" || s.compare(0, 2, "28") == 0) return true;
    // psqlODBC reports the server's refusal of a new session as 08001 with the server's FATAL text.
    if (s == "08001" && d.message.find("FATAL:") != std::string::npos)
      for (const char* refusal : {"does not exist", "authentication failed", "no pg_hba.conf entry", "permission denied"})
        if (d.message.find(refusal) != std::string::npos) return true;
  }
  return false;
}

Error makeError(const std::vector<OdbcDiagnostic>& diagnostics, const std::string& source,
                const std::string& whatWasDone) {
  int32_t number = errnum::kUnspecified;
  for (const OdbcDiagnostic& d : diagnostics) {
    number = errorNumberForState(d.sqlState);
    if (number != errnum::kUnspecified) break;
  }
  std::string description;
  for (const OdbcDiagnostic& d : diagnostics) {
    if (d.message.empty() || description.find(d.message) != std::string::npos) continue;
    if (!description.empty()) description += '\n';
    description += d.message;
  }
  if (description.empty()) description = whatWasDone;
  return Error(number, source, description);
}

}  // namespace tirvane::odbc

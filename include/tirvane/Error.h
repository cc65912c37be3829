// The one exception type of tirvane: a numbered error with its source and a
// description a person can read, as a host of the classic component expects.
// "Raised again unchanged" means rethrowing the same object (all five fields).
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <exception>
#include <string>

namespace tirvane {

// Source of the errors the library raises itself.
inline constexpr const char* kLibraryTitle = "tirvane";

// Error numbers callers steer on.
namespace errnum {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kKeyAlreadyExists = 457;
inline constexpr int32_t kItemNotFound = 3265;        // no such field or item
inline constexpr int32_t kObjectClosed = 3704;        // operation on a closed object
inline constexpr int32_t kNoCurrentRecord = 3021;     // BOF or EOF is true
inline constexpr int32_t kReadOnlyRecordset = 3251;   // the operation is not allowed by the lock type
inline constexpr int32_t kJetObjectExists = 3012;
inline constexpr int32_t kJetRecordLocked1 = 3186;
inline constexpr int32_t kJetRecordLocked2 = 3187;
inline constexpr int32_t kJetRecordLocked3 = 3260;
inline constexpr int32_t kCloseInTransaction = 3246;
inline constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kPermissionDenied = static_cast<int32_t>(0x80040E09u);
inline constexpr int32_t kStatementRefused = static_cast<int32_t>(0x80040E14u);
inline constexpr int32_t kConstraintViolation = static_cast<int32_t>(0x80040E2Fu);
inline constexpr int32_t kProcedureNotFound = static_cast<int32_t>(0x80040200u);
inline constexpr int32_t kArgumentCountMismatch = static_cast<int32_t>(0x80040201u);
inline constexpr int32_t kNoPermissionGranter = static_cast<int32_t>(0x8004038Du);
inline constexpr int32_t kCombineMask = static_cast<int32_t>(0x80040000u);
}  // namespace errnum

// What the T-SQL engine (or a server) said of an error: SQL Server's message
// number, severity and state, and the line and procedure it arose in.
struct ServerError {
  int32_t number = 0;  // 0: the error did not come from T-SQL
  int32_t severity = 0;
  int32_t state = 0;
  int32_t line = 0;
  std::string procedure;
};

class TIRVANE_API Error : public std::exception {
 public:
  Error(int32_t number, std::string source, std::string description, std::string helpFile = {},
        int32_t helpContext = 0);

  int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }
  const std::string& helpFile() const noexcept { return helpFile_; }
  int32_t helpContext() const noexcept { return helpContext_; }

  // "description (number 0x80040E14, source)": the form used for messages.
  const char* what() const noexcept override { return what_.c_str(); }

  // SQL Server's number of the error (as ADO's NativeError) and where it arose.
  const ServerError& server() const noexcept { return server_; }
  int32_t nativeError() const noexcept { return server_.number; }
  void setServer(ServerError s) { server_ = std::move(s); }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
  std::string helpFile_;
  int32_t helpContext_;
  std::string what_;
  ServerError server_;
};

// Raises an error of the library itself (source "tirvane").
[[noreturn]] TIRVANE_API void raiseError(int32_t number, const std::string& description);

// Hexadecimal form of an error number as the classic tools print it ("0x80040E14"),
// decimal for the small runtime numbers.
TIRVANE_API std::string formatErrorNumber(int32_t number);

}  // namespace tirvane

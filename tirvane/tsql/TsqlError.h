// T-SQL errors as SQL Server reports them: a message number, severity, state
// and text, with the line (and procedure) they arose in. Raised inside the
// engine as TsqlError; SQLite functions of the engine report one through
// their error message (functionError), which the runtime decodes again.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tirvane::tsql {

struct TsqlError : std::runtime_error {
  TsqlError(int32_t number, std::string message, int32_t severity = 16, int32_t state = 1)
      : std::runtime_error(message), number(number), severity(severity), state(state), message(std::move(message)) {}
  int32_t number;
  int32_t severity;
  int32_t state;
  std::string message;
  int32_t line = 0;       // 1-based line of the statement in its procedure or batch; 0: unknown
  int32_t column = 0;     // for syntax errors
  std::string procedure;  // empty for a batch
  bool raised = false;    // by RAISERROR: it ends no statement, even under XACT_ABORT
  bool aborts = false;    // by THROW: it ends the batch
};

// Numbers of the messages the engine raises itself.
namespace msg {
inline constexpr int32_t kSyntax = 102;                // Incorrect syntax near '%.*ls'.
inline constexpr int32_t kMustDeclare = 137;           // Must declare the scalar variable "%.*ls".
inline constexpr int32_t kInvalidObject = 208;         // Invalid object name '%.*ls'.
inline constexpr int32_t kInvalidColumn = 207;         // Invalid column name '%.*ls'.
inline constexpr int32_t kAmbiguousColumn = 209;       // Ambiguous column name '%.*ls'.
inline constexpr int32_t kColumnCount = 213;           // an INSERT without a column list: kColumnCountText
inline constexpr const char* kColumnCountText = "Column name or number of supplied values does not match table definition.";
inline constexpr int32_t kConversionFailed = 245;      // Conversion failed when converting the %ls value '%.*ls' to data type %ls.
inline constexpr int32_t kDateConversion = 241;        // Conversion failed when converting date and/or time from character string.
inline constexpr int32_t kNullNotAllowed = 515;        // Cannot insert the value NULL into column ...
inline constexpr int32_t kArithmeticOverflow = 8115;   // Arithmetic overflow error converting %ls to data type %ls.
inline constexpr int32_t kDivideByZero = 8134;         // Divide by zero error encountered.
inline constexpr int32_t kTruncation = 8152;           // String or binary data would be truncated.
inline constexpr int32_t kDuplicateKey = 2627;         // Violation of %ls constraint '%.*ls'. Cannot insert duplicate key ...
inline constexpr int32_t kDuplicateIndex = 2601;       // Cannot insert duplicate key row in object ... with unique index ...
inline constexpr int32_t kConstraintConflict = 547;    // The %ls statement conflicted with the %ls constraint ...
inline constexpr int32_t kInvalidFunction = 195;       // '%.*ls' is not a recognized built-in function name.
inline constexpr int32_t kWrongArgCount = 174;         // The %.*ls function requires %d argument(s).
inline constexpr int32_t kInvalidDatePart = 155;       // '%.*ls' is not a recognized %ls option.
inline constexpr int32_t kObjectExists = 2714;         // There is already an object named '%.*ls' in the database.
inline constexpr int32_t kProcedureNotFound = 2812;    // Could not find stored procedure '%.*ls'.
inline constexpr int32_t kTooManyArguments = 8144;     // Procedure or function %.*ls has too many arguments specified.
inline constexpr int32_t kParameterNotSupplied = 201;  // Procedure or function '%.*ls' expects parameter '%.*ls', which was not supplied.
inline constexpr int32_t kNestingLimit = 217;         // Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).
inline constexpr int32_t kTranCountMismatch = 266;    // Transaction count after EXECUTE indicates a mismatching number ...
inline constexpr int32_t kNoBeginCommit = 3902;       // The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.
inline constexpr int32_t kNoBeginRollback = 3903;     // The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.
inline constexpr int32_t kTimeout = 40001;            // the engine's own: the command timeout ended the call
inline constexpr int32_t kUnknownFunction = 4121;     // Cannot find either column "%.*ls" or the user-defined function or aggregate "%.*ls", or the name is ambiguous.
inline constexpr int32_t kNotSupported = 40000;        // the engine's own: valid T-SQL it cannot run on a file
}  // namespace msg

// Reports a T-SQL error from an SQLite function: the message carries the number.
void functionError(sqlite3_context* ctx, int32_t number, std::string_view text);

// The number and text of a message made by functionError; nullopt for any other message.
struct DecodedError {
  int32_t number;
  std::string text;
};
std::optional<DecodedError> decodeFunctionError(std::string_view message);

}  // namespace tirvane::tsql

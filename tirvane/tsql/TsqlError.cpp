// The message form that carries a T-SQL error number through SQLite.
#include "tsql/TsqlError.h"

#include <charconv>

namespace tirvane::tsql {

namespace {
// Marker placed before the number. Decoding searches for it anywhere in the message.
constexpr std::string_view kTag = "\x1Ftsql:";
}

void functionError(sqlite3_context* ctx, int32_t number, std::string_view text) {
  std::string m(kTag);
  m += std::to_string(number);
  m += ':';
  m += text;
  sqlite3_result_error(ctx, m.data(), static_cast<int>(m.size()));
}

std::optional<DecodedError> decodeFunctionError(std::string_view message) {
  const size_t at = message.find(kTag);
  if (at == std::string_view::npos) return std::nullopt;
  message.remove_prefix(at + kTag.size());
  int32_t number = 0;
  const auto [end, ec] = std::from_chars(message.data(), message.data() + message.size(), number);
  // Without digits, or with digits not followed by a colon, the message is not one of these.
  // Otherwise the text is everything after the colon.
  if (ec != std::errc() || end == message.data() + message.size() || *end != ':') return std::nullopt;
  return DecodedError{number, std::string(end + 1, message.data() + message.size())};
}

}  // namespace tirvane::tsql

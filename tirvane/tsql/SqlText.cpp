// Quoting for SQLite text.
#include "tsql/SqlText.h"

namespace tirvane::tsql {

namespace {

// Text between quote marks, each quote mark in it doubled.
std::string quoted(std::string_view text, char quote) {
  std::string q;
  q.reserve(text.size() + 2);
  q += quote;
  for (size_t at = 0;;) {
    const size_t next = text.find(quote, at);
    if (next == std::string_view::npos) {
      q.append(text.data() + at, text.size() - at);
      break;
    }
    q.append(text.data() + at, next + 1 - at);
    q += quote;
    at = next + 1;
  }
  q += quote;
  return q;
}

}  // namespace

std::string quoteName(std::string_view name) { return quoted(name, '"'); }

std::string quoteText(std::string_view text) { return quoted(text, '\''); }

}  // namespace tirvane::tsql

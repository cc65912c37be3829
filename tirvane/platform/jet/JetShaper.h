// Statement shapes: one pass over a text of the desktop dialect reads its
// tokens, splits it into statements and, for each statement, takes its
// literals out and builds its cache key with the key's hash. Statements that
// differ only in their literals share a shape, and so a prepared statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/JetTokenizer.h"

namespace tirvane::jet {

// One literal taken out of a statement, bound in its place.
struct BoundLiteral {
  TokKind kind;  // String, Number, Date, or Param for a ? marker
  std::string_view text;
  bool dateText = false;  // a String that reads as a date: compared as a date with stored dates
  // For a ? marker: which value of the caller's it stands for, and how that
  // value compares ('s' text, 't' text that reads as a date, 'n' anything else).
  uint32_t param = 0;
  char valueKind = 'n';
};

// Whether a quoted text literal reads as a date ('2004-01-31', '3/12/2003 10:00').
bool isDateText(std::string_view quoted);

// A statement of a text: its token range, its cache key and its literals.
// The key is the statement's text with each literal replaced by a marker of
// its kind; the literals point into the text.
struct StatementShape {
  size_t begin = 0, end = 0;
  bool parameterized = false;
  std::string key;
  uint64_t hash = 0;  // of key
  std::vector<BoundLiteral> literals;
  std::vector<uint32_t> literalTokens;  // token indexes (as tokenize numbers them) of the literals, in order
};

struct ShapedText {
  std::vector<StatementShape> statements;
  // Empty when the text was read completely; otherwise what went wrong (and no statements).
  std::string error;
};

// Reads text into out, reusing out's storage. Statements are split at
// top-level ";" (empty ones dropped); the ? markers are numbered from 0
// across the whole text. The shapes' literals point into text.
void shapeText(std::string_view text, ShapedText& out);

// Whether text is one statement of the same shape as shape (taken from
// another text) with other values in its literals: then shape's literals are
// pointed at text's, and shape is what shapeText would make of text. Texts
// with ? markers and definitions are not matched.
bool matchShape(std::string_view text, StatementShape& shape);

// The hash of a key.
uint64_t keyHash(std::string_view key);

}  // namespace tirvane::jet

// Text functions of the procedure emulator that see quoted literals as
// opaque: once an argument's value is written into a statement as a literal,
// no later search, pattern test or replacement may find anything inside it,
// so that a value can never change what the statement does.
#pragma once

#include <string>
#include <string_view>

namespace tirvane::literaltext {

// A copy of text of the same length in which every character between the
// quotes of a single-quoted literal (doubled quotes included) is replaced by
// kMaskChar; the delimiting quotes stay. Quotes inside [bracketed names] do
// not open a literal. An unclosed literal runs to the end.
inline constexpr char kMaskChar = '\x01';
std::string MaskLiterals(std::string_view text);

// Position of the first piece at or after from that lies outside literals, or npos.
size_t FindOutside(std::string_view text, std::string_view piece, size_t from = 0);
inline bool ContainsOutside(std::string_view text, std::string_view piece) {
  return FindOutside(text, piece) != std::string::npos;
}
// SqlText::Like() on the text with its literals masked.
bool LikeOutside(std::string_view text, std::string_view pattern);
// Every occurrence of piece outside literals replaced, left to right.
std::string ReplaceOutside(std::string_view text, std::string_view piece, std::string_view replacement);

// Every occurrence outside literals of name as a whole name (not preceded or
// followed by a name character), compared ignoring letter case, replaced.
std::string ReplaceNameOutside(std::string_view text, std::string_view name, std::string_view replacement);

// Blanks trimmed from both ends, as a string.
std::string Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view text, std::string_view prefix);

// True when the trimmed text is exactly one single-quoted literal ('O''Brien').
bool IsSingleLiteral(std::string_view text);
// The content of such a literal with doubled quotes made single.
std::string UnquoteLiteral(std::string_view text);
// text in single quotes with every quote inside doubled.
std::string QuoteLiteral(std::string_view text);

// The first count characters of UTF-8 text (never cutting a character in two).
std::string LeftChars(std::string_view text, size_t count);

}  // namespace tirvane::literaltext

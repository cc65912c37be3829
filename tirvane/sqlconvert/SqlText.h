// Text primitives of the T-SQL converter: whole-text patterns with "*" and
// "?", single-pass replacement, trimming, line splitting and a rewriter of
// function calls found by balanced parentheses. Every routine runs in time
// linear in its text (patterns and searched pieces are short).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane::SqlText {

inline constexpr std::string_view kCrLf = "\r\n";

// Letters, digits, "_", "$", "#", "@" and every byte of a multi-byte character.
bool IsNameChar(char c);

// True when the whole text matches the pattern: "*" any run, "?" one character.
bool Like(std::string_view text, std::string_view pattern);

// Every occurrence, left to right, non-overlapping, in one pass.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);
// The same, comparing ASCII letters without regard to case.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view replacement);
size_t FindNoCase(std::string_view text, std::string_view find, size_t from = 0);

std::string ToUpperAscii(std::string_view text);
// Blanks (the space character) removed from both ends.
std::string_view TrimBlanks(std::string_view text);
// Blanks, TABs, CR and LF removed from both ends.
std::string_view TrimSpace(std::string_view text);

// End of the comment that starts at pos ("--" to the end of its line, or
// "/*" to its "*/" or the end of the text), or pos when none starts there.
size_t CommentEnd(std::string_view text, size_t pos);
// Every line end outside single-quoted literals (CR LF, a lone CR or a lone
// LF) becomes CR LF; the contents of literals stay byte for byte. Quotes in
// comments open no literal, nor does a quote that is never closed.
std::string NormalizeLineEnds(std::string_view text);

// A literal's content without CR or LF, so that it stays on its statement's
// line: CR LF becomes VT FF; a lone CR, a lone LF and VT itself become VT
// followed by "r", "n" or "v". DecodeLiteralBreaks undoes it.
std::string EncodeLiteralBreaks(std::string_view content);
std::string DecodeLiteralBreaks(std::string_view text);

std::vector<std::string_view> SplitCrLf(std::string_view text);
std::string JoinCrLf(const std::vector<std::string>& lines);

// A copy of the same length in which the characters inside single-quoted
// literals (doubled quotes included) are replaced by kMaskChar, so that
// searches in the copy find only what stands outside literals.
inline constexpr char kMaskChar = '\x01';
std::string MaskLiterals(std::string_view text);

// Pieces of text split at the separator where it stands outside parentheses.
std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator);
// Position of the last occurrence of piece outside parentheses, or npos.
size_t FindLastTopLevel(std::string_view text, std::string_view piece);

// Calls NAME( ... ) found at a word start are handed, innermost first, to the
// rewriter with the text between their parentheses; it returns the call's new
// text, or nothing to keep the call. Calls nested deeper than maxDepth inside
// each other, and calls whose parenthesis never closes, stay as written.
using CallRewriter = std::function<std::optional<std::string>(std::string_view arguments)>;
std::string RewriteCalls(std::string_view text, std::string_view name, const CallRewriter& rewriter,
                         size_t maxDepth = 64);

}  // namespace tirvane::SqlText

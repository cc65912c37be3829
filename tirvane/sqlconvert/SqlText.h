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

// Each lone LF becomes CR LF; CR LF pairs stay as they are.
std::string LfToCrLf(std::string_view text);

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

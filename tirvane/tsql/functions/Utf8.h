// UTF-8 walking for the T-SQL text functions: positions count Unicode
// characters, never bytes, and malformed bytes are read as one character
// each (U+FFFD) so no walk leaves the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tirvane::tsql::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point at s[i] and the index after it; i must be < s.size().
char32_t decode(std::string_view s, size_t& i);
// Appends code point c in UTF-8.
void append(std::string& out, char32_t c);
// Writes c into buf (at least 4 bytes), returns the byte count.
size_t encode(char32_t c, char* buf);

bool isAscii(std::string_view s);
size_t length(std::string_view s);
// Byte offset of character k (the size when k is past the end).
size_t offset(std::string_view s, size_t k);
// The characters [start, start + count) (0-based), clipped to the text.
std::string_view slice(std::string_view s, size_t start, size_t count);
// s without trailing blanks (U+0020 only, as SQL Server pads).
std::string_view trimRight(std::string_view s);
std::string_view trimLeft(std::string_view s);

}  // namespace tirvane::tsql::utf8

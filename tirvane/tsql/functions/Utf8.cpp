// UTF-8 decoding that tolerates malformed input, and character offsets.
#include "tsql/functions/Utf8.h"

namespace tirvane::tsql::utf8 {

// The lead byte sets the number of continuation bytes, its payload bits and the smallest value
// that length may encode; a byte that cannot lead, such as a lone 0x80, is one U+FFFD character.
char32_t decode(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) extra = 1, c = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) extra = 2, c = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) extra = 3, c = b0 & 0x07, min = 0x10000;
  else {
    ++i;
    return kReplacement;
  }
  size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
      // The offending byte is not consumed, so it starts the next character: "\xE2a" yields U+FFFD
      // with i at 1, then 'a'.
      i = j;
      return kReplacement;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  i = j;
  // i already moved past the whole run, so an overlong "\xC0\xAF" (value 0x2F, below 0x80) is one
  // U+FFFD spanning two bytes.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

size_t encode(char32_t c, char* buf) {
  // Replacing out-of-range values and surrogates first keeps every write to at most 4 bytes.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = static_cast<char>(0xF0 | (c >> 18));
  buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buf[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, encode(c, buf));
}

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

size_t length(std::string_view s) {
  size_t n = 0;
  // Each decode advances i by at least one byte, so the loop ends and every malformed run counts
  // as one character.
  for (size_t i = 0; i < s.size(); ++n) decode(s, i);
  return n;
}

size_t offset(std::string_view s, size_t k) {
  size_t i = 0;
  for (; i < s.size() && k > 0; --k) decode(s, i);
  return i;
}

std::string_view slice(std::string_view s, size_t start, size_t count) {
  const size_t b = offset(s, start);
  // Both offsets clip to the text's size, which makes out-of-range start or count yield a shorter
  // or empty view.
  const std::string_view rest = s.substr(b);
  return rest.substr(0, offset(rest, count));
}

// Comparing bytes is enough because 0x20 never occurs inside a multi-byte UTF-8 sequence.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace tirvane::tsql::utf8

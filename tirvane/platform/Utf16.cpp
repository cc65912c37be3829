// UTF-8 <-> UTF-16 conversion with replacement of malformed sequences.
#include "platform/Utf16.h"

namespace tirvane {

namespace {
// Converts text between UTF-8 and UTF-16 one code point at a time. toUtf16 decodes each UTF-8
// sequence into one unit or a surrogate pair. toUtf8 joins surrogate pairs and hands each code
// point to appendUtf8. utf16LeToUtf8 builds units from byte pairs and then calls toUtf8. Input
// that does not decode becomes U+FFFD instead of raising.
constexpr char32_t kReplacement = 0xFFFD;

// Chooses 1 to 4 bytes by the size of cp, e.g. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = kReplacement;
    size_t len = 1;
    size_t need = 0;
    char32_t min = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, cp = c & 0x07, min = 0x10000;
    }
    if (need > 0) {
      size_t k = 1;
      // Stops at the end of s or at the first byte that is not a continuation byte, so a cut-short
      // sequence never reads past s.
      for (; k <= need && i + k < s.size(); ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) break;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Rejects overlong forms (below min), values above U+10FFFF and encoded surrogates. For E2
      // 82 followed by z, the loop stops with k 2, so one U+FFFD replaces E2 82 and z is read
      // next.
      if (k == need + 1 && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = kReplacement;
        len = k;  // skip the lead byte and the continuation bytes that belonged to it
      }
    } else if (c >= 0x80) {
      cp = kReplacement;
    }
    // U+1F600 minus 0x10000 is 0xF600, which gives D800+0x3D and DC00+0x200, i.e. D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Only a high surrogate followed directly by a low one forms a pair; any other surrogate unit
    // becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string utf16LeToUtf8(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  // Byte 2i is the low half, so the bytes 41 00 give A.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return toUtf8(units);
}

}  // namespace tirvane

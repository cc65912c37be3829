// Literal-aware searching and replacing for the procedure emulator.
#include "spemulation/LiteralText.h"

#include <cctype>

#include "sqlconvert/SqlText.h"

namespace tirvane::literaltext {

using SqlText::IsNameChar;
using SqlText::Like;
using SqlText::ReplaceAll;

std::string MaskLiterals(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  while (i < out.size()) {
    const char c = out[i];
    if (c == '[') {
      const size_t close = out.find(']', i + 1);
      i = close == std::string::npos ? out.size() : close + 1;
    } else if (c == '\'') {
      size_t j = i + 1;
      for (;;) {
        if (j >= out.size()) break;
        if (out[j] == '\'') {
          if (j + 1 < out.size() && out[j + 1] == '\'') {
            out[j] = out[j + 1] = kMaskChar;
            j += 2;
            continue;
          }
          break;
        }
        out[j++] = kMaskChar;
      }
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

size_t FindOutside(std::string_view text, std::string_view piece, size_t from) {
  if (text.find('\'') == std::string_view::npos) return text.find(piece, from);
  return MaskLiterals(text).find(piece, from);
}

bool LikeOutside(std::string_view text, std::string_view pattern) {
  if (text.find('\'') == std::string_view::npos) return Like(text, pattern);
  return Like(MaskLiterals(text), pattern);
}

std::string ReplaceOutside(std::string_view text, std::string_view piece, std::string_view replacement) {
  if (piece.empty() || text.find(piece) == std::string_view::npos) return std::string(text);
  if (text.find('\'') == std::string_view::npos) return ReplaceAll(text, piece, replacement);
  const std::string mask = MaskLiterals(text);
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t pos = mask.find(piece); pos != std::string::npos; pos = mask.find(piece, start)) {
    out.append(text, start, pos - start);
    out.append(replacement);
    start = pos + piece.size();
  }
  out.append(text, start, std::string_view::npos);
  return out;
}

std::string ReplaceNameOutside(std::string_view text, std::string_view name, std::string_view replacement) {
  if (name.empty() || SqlText::FindNoCase(text, name) == std::string_view::npos) return std::string(text);
  const std::string mask = SqlText::ToUpperAscii(MaskLiterals(text));
  const std::string key = SqlText::ToUpperAscii(name);
  std::string out;
  size_t start = 0;
  for (size_t pos = mask.find(key); pos != std::string::npos; pos = mask.find(key, pos + 1)) {
    const size_t end = pos + key.size();
    if ((pos > 0 && IsNameChar(mask[pos - 1])) || (end < mask.size() && IsNameChar(mask[end]))) continue;
    out.append(text, start, pos - start);
    out.append(replacement);
    start = end;
    pos = end - 1;
  }
  out.append(text, start, std::string_view::npos);
  return out;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsSingleLiteral(std::string_view text) {
  const std::string t = Trim(text);
  if (t.size() < 2 || t.front() != '\'' || t.back() != '\'') return false;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] != '\'') continue;
    if (i + 2 < t.size() && t[i + 1] == '\'') {
      ++i;
      continue;
    }
    return false;  // a quote that closes the literal before the end
  }
  return true;
}

std::string UnquoteLiteral(std::string_view text) {
  const std::string t = Trim(text);
  return ReplaceAll(std::string_view(t).substr(1, t.size() - 2), "''", "'");
}

std::string QuoteLiteral(std::string_view text) { return "'" + ReplaceAll(text, "'", "''") + "'"; }

std::string LeftChars(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace tirvane::literaltext

// Text primitives of the T-SQL converter, each one linear pass over its text.
#include "sqlconvert/SqlText.h"

#include <algorithm>
#include <cctype>

namespace tirvane::SqlText {

namespace {

constexpr size_t npos = std::string_view::npos;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The segment (which may hold "?") matches the text at pos.
bool segmentAt(std::string_view text, size_t pos, std::string_view segment) {
  if (pos > text.size() || segment.size() > text.size() - pos) return false;
  for (size_t k = 0; k < segment.size(); ++k)
    if (segment[k] != '?' && segment[k] != text[pos + k]) return false;
  return true;
}

size_t findSegment(std::string_view text, std::string_view segment, size_t from) {
  if (segment.find('?') == npos) return text.find(segment, from);
  for (size_t p = from; p < text.size() && segment.size() <= text.size() - p; ++p)
    if (segmentAt(text, p, segment)) return p;
  return npos;
}

}  // namespace

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@' || u >= 0x80;
}

bool Like(std::string_view text, std::string_view pattern) {
  const size_t firstStar = pattern.find('*');
  if (firstStar == npos) return text.size() == pattern.size() && segmentAt(text, 0, pattern);
  const size_t lastStar = pattern.rfind('*');
  const std::string_view head = pattern.substr(0, firstStar);
  const std::string_view tail = pattern.substr(lastStar + 1);
  if (head.size() + tail.size() > text.size()) return false;
  if (!segmentAt(text, 0, head) || !segmentAt(text, text.size() - tail.size(), tail)) return false;
  // Between the anchored ends, each segment is matched at its leftmost place.
  const std::string_view middle = text.substr(0, text.size() - tail.size());
  size_t pos = head.size();
  for (size_t i = firstStar + 1; i <= lastStar;) {
    const size_t j = pattern.find('*', i);
    const std::string_view segment = pattern.substr(i, j - i);
    if (!segment.empty()) {
      const size_t found = findSegment(middle, segment, pos);
      if (found == npos) return false;
      pos = found + segment.size();
    }
    i = j + 1;
  }
  return true;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t hit = text.find(find); hit != npos; hit = text.find(find, from)) {
    out.append(text, from, hit - from);
    out.append(replacement);
    from = hit + find.size();
  }
  out.append(text, from, npos);
  return out;
}

size_t FindNoCase(std::string_view text, std::string_view find, size_t from) {
  if (find.empty()) return from <= text.size() ? from : npos;
  if (find.size() > text.size()) return npos;
  const char first = upper(find[0]);
  const char firstLower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
  const size_t last = text.size() - find.size();
  for (size_t p = from; p <= last; ++p) {
    if (text[p] != first && text[p] != firstLower) continue;
    size_t k = 1;
    while (k < find.size() && upper(text[p + k]) == upper(find[k])) ++k;
    if (k == find.size()) return p;
  }
  return npos;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t hit = FindNoCase(text, find); hit != npos; hit = FindNoCase(text, find, from)) {
    out.append(text, from, hit - from);
    out.append(replacement);
    from = hit + find.size();
  }
  out.append(text, from, npos);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

size_t CommentEnd(std::string_view text, size_t pos) {
  if (pos + 1 >= text.size()) return pos;
  if (text[pos] == '-' && text[pos + 1] == '-') {
    const size_t end = text.find_first_of("\r\n", pos);
    return end == npos ? text.size() : end;
  }
  if (text[pos] == '/' && text[pos + 1] == '*') {
    const size_t end = text.find("*/", pos + 2);
    return end == npos ? text.size() : end + 2;
  }
  return pos;
}

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size();) {
    // Plain text up to the next character that may start a literal, a comment or a line end.
    const size_t special = std::min(text.find_first_of("'-/\r\n", i), text.size());
    out.append(text, i, special - i);
    i = special;
    if (i == text.size()) break;
    const char c = text[i];
    if (const size_t end = CommentEnd(text, i); end != i) {
      // Line ends inside a block comment are line ends all the same.
      for (; i < end; ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
          out.push_back(text[i]);
        } else if (text[i] == '\n' || i + 1 >= end || text[i + 1] != '\n') {
          out += kCrLf;
        }
      }
      continue;
    }
    if (c == '\'') {
      size_t close = i + 1;
      while (close < text.size() && (close = text.find('\'', close)) != npos && close + 1 < text.size() &&
             text[close + 1] == '\'')
        close += 2;
      if (close < text.size() && close != npos) {
        out.append(text, i, close + 1 - i);
        i = close + 1;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      out += kCrLf;
      i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

std::string EncodeLiteralBreaks(std::string_view content) {
  if (content.find_first_of("\r\n\v") == npos) return std::string(content);
  std::string out;
  out.reserve(content.size() + 8);
  for (size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
      out += "\v\f";
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\v') {
      out.push_back('\v');
      out.push_back(c == '\r' ? 'r' : c == '\n' ? 'n' : 'v');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DecodeLiteralBreaks(std::string_view text) {
  if (text.find('\v') == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '\v' || (next != '\f' && next != 'r' && next != 'n' && next != 'v')) {
      out.push_back(text[i]);
      continue;
    }
    if (next == '\f') out += kCrLf;
    else out.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : '\v');
    ++i;
  }
  return out;
}

std::vector<std::string_view> SplitCrLf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  for (size_t hit = text.find(kCrLf); hit != npos; hit = text.find(kCrLf, from)) {
    lines.push_back(text.substr(from, hit - from));
    from = hit + 2;
  }
  lines.push_back(text.substr(from));
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.append(kCrLf);
    out.append(lines[i]);
  }
  return out;
}

std::string MaskLiterals(std::string_view text) {
  std::string out(text);
  bool inLiteral = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\'') {
      if (inLiteral) out[i] = kMaskChar;
    } else if (!inLiteral) {
      inLiteral = true;
    } else if (i + 1 < out.size() && out[i + 1] == '\'') {
      out[i] = out[i + 1] = kMaskChar;  // a doubled quote inside the literal
      ++i;
    } else {
      inLiteral = false;
    }
  }
  return out;
}

std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth) --depth;
    } else if (c == separator && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

size_t FindLastTopLevel(std::string_view text, std::string_view piece) {
  size_t depth = 0;
  size_t last = npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth) --depth;
    } else if (depth == 0 && c == piece[0] && text.compare(i, piece.size(), piece) == 0) {
      last = i;
    }
  }
  return last;
}

std::string RewriteCalls(std::string_view text, std::string_view name, const CallRewriter& rewriter,
                         size_t maxDepth) {
  struct Frame {
    size_t outStart;  // where the call's text begins in out
    size_t depth;     // parenthesis depth just inside the call
  };
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::vector<Frame> frames;
  size_t depth = 0;
  const size_t opener = name.size() + 1;  // NAME(
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == name[0] && frames.size() < maxDepth && (i == 0 || !IsNameChar(text[i - 1])) &&
        text.compare(i, name.size(), name) == 0 && i + name.size() < text.size() &&
        text[i + name.size()] == '(') {
      frames.push_back({out.size(), ++depth});
      out.append(text, i, opener);
      i += opener - 1;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth) {
      if (!frames.empty() && frames.back().depth == depth) {
        const Frame frame = frames.back();
        frames.pop_back();
        --depth;
        const std::string arguments = out.substr(frame.outStart + opener);
        if (auto replacement = rewriter(arguments)) {
          out.resize(frame.outStart);
          out.append(*replacement);
        } else {
          out.push_back(')');
        }
        continue;
      }
      --depth;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace tirvane::SqlText

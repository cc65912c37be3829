// The .reg reader: decodes the file, joins hex continuation lines, and reads
// key lines ([KEY], [-KEY] removes it) and value lines ("name"=..., @=...).
#include "dataaccess/RegFile.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/Utf16.h"

namespace tirvane {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A quoted name or text starting at s[pos] == '"': \\ and \" are the escapes.
// Returns the text and moves pos past the closing quote; nullopt when unterminated.
std::optional<std::string> readQuoted(std::string_view s, size_t& pos) {
  std::string out;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else if (c == '"') {
      pos = i + 1;
      return out;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "01,ab,ff" (blanks and continuation already removed); nullopt when malformed.
std::optional<std::string> readHexBytes(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    const int hi = hexDigit(s[i]);
    const int lo = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size()) {
      if (s[i] != ',') return std::nullopt;
      ++i;
    }
  }
  return out;
}

// The data after "=": a quoted text, dword:, hex:, hex(N):. nullopt when malformed.
std::optional<RegValue> readData(std::string_view data, bool unicode) {
  data = trim(data);
  RegValue v;
  if (!data.empty() && data.front() == '"') {
    size_t pos = 0;
    auto text = readQuoted(data, pos);
    if (!text || !trim(data.substr(pos)).empty()) return std::nullopt;
    v.type = 1;
    v.data = *text + '\0';
    return v;
  }
  const std::string head = upper(data.substr(0, 6));
  if (head == "DWORD:") {
    std::string_view digits = trim(data.substr(6));
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
      const int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v.type = 4;
    for (int i = 0; i < 4; ++i) v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
    return v;
  }
  if (upper(data.substr(0, 3)) != "HEX") return std::nullopt;
  size_t pos = 3;
  v.type = 3;
  if (pos < data.size() && data[pos] == '(') {
    const size_t close = data.find(')', pos);
    if (close == std::string_view::npos || close == pos + 1 || close - pos > 9) return std::nullopt;
    uint32_t t = 0;
    for (size_t i = pos + 1; i < close; ++i) {
      const int d = hexDigit(data[i]);
      if (d < 0) return std::nullopt;
      t = t * 16 + static_cast<uint32_t>(d);
    }
    v.type = static_cast<int32_t>(t);
    pos = close + 1;
  }
  if (pos >= data.size() || data[pos] != ':') return std::nullopt;
  auto bytes = readHexBytes(data.substr(pos + 1));
  if (!bytes) return std::nullopt;
  // Texts given in hex are stored as UTF-16 by the Unicode format.
  v.data = (unicode && (v.type == 1 || v.type == 2 || v.type == 7)) ? utf16LeToUtf8(*bytes) : *bytes;
  return v;
}

// The file's bytes as UTF-8 lines; a UTF-16 file (byte-order mark FF FE) is converted.
std::string decode(std::string_view content) {
  if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
      static_cast<unsigned char>(content[1]) == 0xFE)
    return utf16LeToUtf8(content.substr(2));
  if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") return std::string(content.substr(3));
  return std::string(content);
}

// Accepted root names, written out in full.
std::optional<std::string> fullRoot(std::string_view root) {
  const std::string r = upper(root);
  if (r == "HKEY_CURRENT_USER" || r == "HKCU") return "HKEY_CURRENT_USER";
  if (r == "HKEY_LOCAL_MACHINE" || r == "HKLM") return "HKEY_LOCAL_MACHINE";
  if (r == "HKEY_CLASSES_ROOT" || r == "HKCR") return "HKEY_CLASSES_ROOT";
  if (r == "HKEY_USERS" || r == "HKU") return "HKEY_USERS";
  if (r == "HKEY_CURRENT_CONFIG" || r == "HKCC") return "HKEY_CURRENT_CONFIG";
  return std::nullopt;
}

// "ROOT\key\path" with the root written out, upper-cased, no trailing backslash.
std::optional<std::string> normaliseKey(std::string_view path) {
  path = trim(path);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  const size_t slash = path.find('\\');
  auto root = fullRoot(path.substr(0, slash));
  if (!root) return std::nullopt;
  if (slash == std::string_view::npos) return *root;
  std::string_view rest = path.substr(slash + 1);
  while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
  return rest.empty() ? *root : *root + "\\" + upper(rest);
}

}  // namespace

RegFile RegFile::Parse(std::string_view content) {
  RegFile file;
  const std::string text = decode(content);
  const bool unicode = upper(std::string_view(text).substr(0, 8)) != "REGEDIT4";
  std::string_view rest(text);
  std::map<std::string, RegValue>* current = nullptr;
  std::string logical;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = trim(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // A value's hex data may go on over several lines, each but the last ending in a backslash.
    std::string joined;
    const bool continues = !line.empty() && line.back() == '\\' &&
                           (!logical.empty() || upper(line).find("=HEX") != std::string::npos);
    if (continues) {
      logical.append(line.substr(0, line.size() - 1));
      if (!rest.empty()) continue;
      joined = std::move(logical);
    } else if (!logical.empty()) {
      joined = std::move(logical);
      joined.append(line);
    } else {
      joined.assign(line);
    }
    logical.clear();
    std::string_view l(joined);
    if (l.empty() || l.front() == ';') continue;
    if (l.front() == '[') {
      current = nullptr;
      if (l.back() != ']') continue;
      std::string_view path = l.substr(1, l.size() - 2);
      const bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      auto key = normaliseKey(path);
      if (!key) continue;
      if (remove) {
        file.keys_.erase(*key);
        const std::string prefix = *key + "\\";
        auto it = file.keys_.lower_bound(prefix);
        while (it != file.keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = file.keys_.erase(it);
        continue;
      }
      current = &file.keys_[*key];
      continue;
    }
    if (!current) continue;
    std::string name;
    size_t pos = 0;
    if (l.front() == '@') {
      pos = 1;
    } else if (l.front() == '"') {
      auto quoted = readQuoted(l, pos);
      if (!quoted) continue;
      name = *quoted;
    } else {
      continue;
    }
    std::string_view after = trim(l.substr(pos));
    if (after.empty() || after.front() != '=') continue;
    after = trim(after.substr(1));
    if (after == "-") {
      current->erase(upper(name));
      continue;
    }
    if (auto value = readData(after, unicode)) (*current)[upper(name)] = std::move(*value);
  }
  return file;
}

RegFile RegFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return RegFile();
  std::ostringstream content;
  content << in.rdbuf();
  return Parse(content.str());
}

const RegValue* RegFile::Find(const std::string& root, const std::string& key, const std::string& name) const {
  auto full = normaliseKey(key.empty() ? root : root + "\\" + key);
  if (!full) return nullptr;
  auto k = keys_.find(*full);
  if (k == keys_.end()) return nullptr;
  auto v = k->second.find(upper(name));
  return v == k->second.end() ? nullptr : &v->second;
}

}  // namespace tirvane

// Keyword-string parsing and ODBC attribute quoting.
#include "platform/odbc/OdbcConnectionString.h"

#include <strings.h>

namespace tirvane::odbc {

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> parseKeywords(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t eq = text.find_first_of("=;", i);
    if (eq == std::string_view::npos || text[eq] == ';') {
      const size_t end = eq == std::string_view::npos ? text.size() : eq;
      std::string_view key = trim(text.substr(i, end - i));
      if (!key.empty()) out.emplace_back(std::string(key), std::string());
      i = end + 1;
      continue;
    }
    std::string key(trim(text.substr(i, eq - i)));
    size_t j = eq + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    std::string value;
    const char open = j < text.size() ? text[j] : '\0';
    if (open == '"' || open == '\'' || open == '{') {
      // A quoted value runs to its closing quote; a doubled closing quote stands for one.
      const char close = open == '{' ? '}' : open;
      ++j;
      while (j < text.size()) {
        if (text[j] == close) {
          if (j + 1 < text.size() && text[j + 1] == close) {
            value += close;
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        value += text[j++];
      }
      const size_t semi = text.find(';', j);
      i = semi == std::string_view::npos ? text.size() : semi + 1;
    } else {
      const size_t semi = text.find(';', j);
      const size_t end = semi == std::string_view::npos ? text.size() : semi;
      value = std::string(trim(text.substr(j, end - j)));
      i = end + 1;
    }
    if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

const std::string* findKeyword(const std::vector<std::pair<std::string, std::string>>& keywords,
                               std::string_view key) {
  for (const auto& [k, v] : keywords)
    if (equalsNoCase(k, key)) return &v;
  return nullptr;
}

std::string odbcAttribute(std::string_view key, std::string_view value) {
  std::string out(key);
  out += '=';
  const bool brace = value.find_first_of(";{}") != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!brace) {
    out += value;
  } else {
    out += '{';
    for (char c : value) {
      out += c;
      if (c == '}') out += '}';
    }
    out += '}';
  }
  out += ';';
  return out;
}

}  // namespace tirvane::odbc

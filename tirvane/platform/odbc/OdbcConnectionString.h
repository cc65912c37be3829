// Keyword strings: reading "key=value;..." connection strings (values may be
// quoted in '...', "..." or {...}) and writing ODBC attributes, braced when a
// value would otherwise end the attribute early.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tirvane::odbc {

// Keys and values in order, blanks around them trimmed, quotes removed; a part
// without "=" is kept with an empty value.
std::vector<std::pair<std::string, std::string>> parseKeywords(std::string_view text);

// The value of key (compared without letter case), or nullptr.
const std::string* findKeyword(const std::vector<std::pair<std::string, std::string>>& keywords,
                               std::string_view key);

// "KEY=value;", the value braced (with "}" doubled) when it holds ; { } or
// starts or ends with a blank.
std::string odbcAttribute(std::string_view key, std::string_view value);

}  // namespace tirvane::odbc

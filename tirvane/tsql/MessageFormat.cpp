// RAISERROR's substitution: each % conversion is checked, then printed with
// the C library's printf for its flags, width and precision.
#include "tsql/MessageFormat.h"

#include <algorithm>
#include <cstdio>

#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

constexpr size_t kMaxMessage = 2047;  // longer messages are cut and end in "..."

[[noreturn]] void badFormat(std::string_view conversion) {
  throw TsqlError(2787, "Invalid format specification: '" + std::string(conversion) + "'.");
}

[[noreturn]] void badArgument(size_t index) {
  throw TsqlError(2786, "The data type of substitution parameter " + std::to_string(index) +
                            " does not match the expected type of the format specification.");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatMessage(std::string_view format, const std::vector<Value>& args) {
  std::string out;
  size_t next = 0;  // the next argument
  // A width or precision taken from the arguments (*), kept within what a message can hold.
  auto starArgument = [&](bool precision) -> int64_t {
    if (next >= args.size()) return 0;
    const Value& v = args[next++];
    if (v.isNull()) return 0;
    if (v.kind != Value::Kind::Integer) badArgument(next);
    return std::clamp<int64_t>(v.i, precision ? 0 : -int64_t(kMaxMessage), int64_t(kMaxMessage));
  };
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    const size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string conversion = "%";
    while (i < format.size() && (format[i] == '-' || format[i] == '+' || format[i] == '0' || format[i] == ' ' ||
                                 format[i] == '#'))
      conversion += format[i++];
    for (int part = 0; part < 2; ++part) {  // width, then precision
      if (part == 1) {
        if (i >= format.size() || format[i] != '.') break;
        conversion += format[i++];
      }
      if (i < format.size() && format[i] == '*') {
        ++i;
        conversion += std::to_string(starArgument(part == 1));
      } else {
        size_t n = 0;
        while (i < format.size() && isDigit(format[i])) n = std::min(n * 10 + size_t(format[i++] - '0'), kMaxMessage);
        if (n > 0 || part == 1) conversion += std::to_string(n);
      }
    }
    bool wide64 = false;
    if (format.compare(i, 3, "I64") == 0) {
      wide64 = true;
      i += 3;
    } else if (i < format.size() && (format[i] == 'h' || format[i] == 'l')) {
      ++i;
    }
    if (i >= format.size()) badFormat(format.substr(start));
    const char type = format[i++];
    const bool integer = type == 'd' || type == 'i' || type == 'u' || type == 'o' || type == 'x' || type == 'X';
    if (!integer && type != 's') badFormat(format.substr(start, i - start));
    if (next >= args.size()) {
      out += "(null)";
      continue;
    }
    const Value& v = args[next++];
    char buf[512];
    if (v.isNull()) {
      out += "(null)";
      continue;
    }
    if (integer) {
      if (v.kind != Value::Kind::Integer) badArgument(next);
      // A 32-bit argument prints as the server's 32-bit conversion does, unless I64 asks for all of it.
      const long long n = wide64 ? static_cast<long long>(v.i) : static_cast<long long>(static_cast<int32_t>(v.i));
      const std::string f = conversion + "ll" + ((type == 'i') ? 'd' : type);
      if (type == 'd' || type == 'i') std::snprintf(buf, sizeof buf, f.c_str(), n);
      else std::snprintf(buf, sizeof buf, f.c_str(), wide64 ? static_cast<unsigned long long>(n)
                                                            : static_cast<unsigned long long>(static_cast<uint32_t>(n)));
      out += buf;
    } else {
      if (v.kind != Value::Kind::Text) badArgument(next);
      const std::string f = conversion + 's';
      const int n = std::snprintf(nullptr, 0, f.c_str(), v.s.c_str());
      if (n > 0) {
        std::string s(static_cast<size_t>(n), '\0');
        std::snprintf(s.data(), s.size() + 1, f.c_str(), v.s.c_str());
        out += s;
      }
    }
    if (out.size() > kMaxMessage) break;
  }
  if (out.size() > kMaxMessage) out = out.substr(0, kMaxMessage - 3) + "...";
  return out;
}

}  // namespace tirvane::tsql

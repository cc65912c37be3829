// Reading and writing saved recordsets in the library's text format.
#include "platform/RecordsetFile.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tirvane/Error.h"

namespace tirvane {

namespace {

// Saves a ResultData as line-based text and loads it back. writeRecordsetFile builds the whole
// text in memory: the magic line, one FIELD line per column, then one ROW line per row, with
// encode and escape turning each value into tab-free text. readRecordsetFile checks the magic
// line, splits each later line with splitTabs and rebuilds values with decode, unescape and
// number. Any line or value the reader cannot take raises through badFile, so the caller gets
// either the whole file or an error.
constexpr const char* kMagic = "TIRVANE-RECORDSET\t1";

// Backslash is doubled so an escaped letter can be told from literal text. Afterwards no TAB, CR
// or LF is left in s's output, so the reader's getline and splitTabs see only real line ends and
// separators.
void escape(std::string& out, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

// A backslash before t, r or n gives that control character, and before anything else gives that
// character, so a doubled backslash becomes one. A backslash at the very end is kept as it is.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: out += s[i];
    }
  }
  return out;
}

// Seventeen significant digits are enough for any double to read back to the same value through
// from_chars.
std::string doubleText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Empty, Missing and Array are all written as E, so they read back as Empty. Currency stores its
// scaled integer, e.g. 1.25 is written as C12500.
void encode(std::string& out, const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Missing:
    case VarType::Array: out += 'E'; break;
    case VarType::Null: out += 'N'; break;
    case VarType::Boolean: out += v.toBool() ? "B1" : "B0"; break;
    case VarType::Integer: out += 'I' + std::to_string(v.toLong()); break;
    case VarType::Long: out += 'L' + std::to_string(v.toLong()); break;
    case VarType::LongLong: out += 'Q' + std::to_string(v.toLongLong()); break;
    case VarType::Double: out += 'D' + doubleText(v.toDouble()); break;
    case VarType::Currency: out += 'C' + std::to_string(v.toCurrency().scaled); break;
    case VarType::Date: out += 'T' + doubleText(v.toDate().serial); break;
    case VarType::String:
      out += 'S';
      escape(out, *v.stringPtr());
      break;
  }
}

[[noreturn]] void badFile(const std::string& path) {
  raiseError(errnum::kUnspecified, "The file '" + path + "' is not a saved recordset.");
}

// The whole of s must parse as T. Leftover characters, an empty text, a leading plus sign or a
// value outside T's range reject the file.
template <class T>
T number(std::string_view s, const std::string& path) {
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) badFile(path);
  return v;
}

// The first character is the tag and the rest its text: I-5 gives Integer -5, and B with anything
// but 1 gives False. An empty value or an unknown tag rejects the file.
Variant decode(std::string_view s, const std::string& path) {
  if (s.empty()) badFile(path);
  std::string_view body = s.substr(1);
  switch (s[0]) {
    case 'E': return Variant();
    case 'N': return Variant::null();
    case 'B': return Variant(body == "1");
    case 'I': return Variant(number<int16_t>(body, path));
    case 'L': return Variant(number<int32_t>(body, path));
    case 'Q': return Variant(number<int64_t>(body, path));
    case 'D': return Variant(number<double>(body, path));
    case 'C': return Variant(Currency{number<int64_t>(body, path)});
    case 'T': return Variant(Date{number<double>(body, path)});
    case 'S': return Variant(unescape(body));
    default: badFile(path);
  }
}

// Always returns at least one part and keeps empty ones: a bare ROW gives one part, and a line
// ending in a tab gives an empty last part.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return parts;
}

}  // namespace

void writeRecordsetFile(const std::string& path, const ResultData& data) {
  std::string out = kMagic;
  out += '\n';
  for (const FieldInfo& f : data.fields) {
    out += "FIELD\t" + std::to_string(f.type) + '\t' + std::to_string(f.definedSize) + '\t';
    escape(out, f.name);
    out += '\n';
  }
  for (const auto& row : data.rows) {
    out += "ROW";
    for (const Variant& v : row) {
      out += '\t';
      encode(out, v);
    }
    out += '\n';
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) raiseError(errnum::kUnspecified, "Cannot write the file '" + path + "'.");
  file << out;
  if (!file.flush()) raiseError(errnum::kUnspecified, "Cannot write the file '" + path + "'.");
}

ResultData readRecordsetFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) raiseError(errnum::kUnspecified, "Cannot open the file '" + path + "'.");
  std::string line;
  if (!std::getline(file, line) || line != kMagic) badFile(path);
  ResultData data;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::vector<std::string_view> parts = splitTabs(line);
    if (parts[0] == "FIELD") {
      // FIELD lines need four parts and must all come before the first ROW, because each row is
      // checked against the field count known so far.
      if (parts.size() != 4 || !data.rows.empty()) badFile(path);
      data.fields.push_back({unescape(parts[3]), number<int32_t>(parts[1], path), number<int64_t>(parts[2], path)});
    } else if (parts[0] == "ROW") {
      // A row needs exactly one value per field. With no fields, rows are bare ROW lines, which
      // pass this check.
      if (parts.size() != data.fields.size() + 1) badFile(path);
      std::vector<Variant> row;
      row.reserve(data.fields.size());
      for (size_t i = 1; i < parts.size(); ++i) row.push_back(decode(parts[i], path));
      data.rows.push_back(std::move(row));
    } else {
      badFile(path);
    }
  }
  return data;
}

}  // namespace tirvane

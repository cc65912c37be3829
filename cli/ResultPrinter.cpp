// Table, CSV and JSON forms of result sets.
#include "ResultPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {

// Display width of UTF-8 text, one column per code point.
size_t width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string cellText(const Variant& v, const char* null) { return v.isNull() ? null : v.text(); }

void printTable(std::ostream& out, Recordset& rs) {
  const long n = rs.Fields().Count();
  std::vector<std::string> header;
  std::vector<size_t> widths;
  for (long i = 0; i < n; ++i) {
    header.push_back(rs.Fields(i).Name());
    widths.push_back(width(header.back()));
  }
  std::vector<std::vector<std::string>> rows;
  while (!rs.EndOfFile()) {
    std::vector<std::string> row;
    for (long i = 0; i < n; ++i) {
      std::string text = cellText(rs.Fields(i).Value(), "NULL");
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::replace(text.begin(), text.end(), '\r', ' ');
      widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], width(text));
      row.push_back(std::move(text));
    }
    rows.push_back(std::move(row));
    rs.MoveNext();
  }
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out << " | ";
      out << cells[i];
      if (i + 1 < cells.size()) out << std::string(widths[i] - width(cells[i]), ' ');
    }
    out << '\n';
  };
  line(header);
  for (size_t i = 0; i < widths.size(); ++i) out << (i ? "-+-" : "") << std::string(widths[i], '-');
  out << '\n';
  for (const auto& row : rows) line(row);
  out << '(' << rows.size() << (rows.size() == 1 ? " row)" : " rows)") << '\n';
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void printCsv(std::ostream& out, Recordset& rs) {
  const long n = rs.Fields().Count();
  for (long i = 0; i < n; ++i) out << (i ? "," : "") << csvField(rs.Fields(i).Name());
  out << "\r\n";
  while (!rs.EndOfFile()) {
    for (long i = 0; i < n; ++i) out << (i ? "," : "") << csvField(cellText(rs.Fields(i).Value(), ""));
    out << "\r\n";
    rs.MoveNext();
  }
}

}  // namespace

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + '"';
}

namespace {

std::string jsonValue(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return "null";
    case VarType::Boolean: return v.toBool() ? "true" : "false";
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: return std::to_string(v.toLongLong());
    case VarType::Double: {
      const double d = v.toDouble();
      return std::isfinite(d) ? vartext::formatDouble(d) : "null";
    }
    case VarType::Currency: return vartext::formatCurrency(v.toCurrency());
    case VarType::Date: return jsonString(vartext::formatIsoDate(v.toDate()));
    default: return jsonString(v.text());
  }
}

void printJson(std::ostream& out, Recordset& rs) {
  const long n = rs.Fields().Count();
  out << '[';
  bool firstRow = true;
  while (!rs.EndOfFile()) {
    out << (firstRow ? "\n  {" : ",\n  {");
    firstRow = false;
    for (long i = 0; i < n; ++i)
      out << (i ? ", " : "") << jsonString(rs.Fields(i).Name()) << ": " << jsonValue(rs.Fields(i).Value());
    out << '}';
    rs.MoveNext();
  }
  out << (firstRow ? "]" : "\n]");
}

}  // namespace

OutputFormat parseOutputFormat(const std::string& name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "csv") return OutputFormat::Csv;
  if (name == "json") return OutputFormat::Json;
  raiseError(errnum::kInvalidCall, "Unknown output format '" + name + "': use table, csv or json.");
}

void printResults(std::ostream& out, RecordsetPtr rs, OutputFormat format) {
  bool first = true;
  if (format == OutputFormat::Json) out << '[';
  while (rs) {
    const bool hasRows = rs->State() == adStateOpen;
    if (hasRows || format == OutputFormat::Table) {
      if (!first) out << (format == OutputFormat::Json ? "," : format == OutputFormat::Csv ? "\r\n" : "\n");
      first = false;
    }
    if (hasRows) {
      switch (format) {
        case OutputFormat::Table: printTable(out, *rs); break;
        case OutputFormat::Csv: printCsv(out, *rs); break;
        case OutputFormat::Json: printJson(out, *rs); break;
      }
    } else if (format == OutputFormat::Table) {
      const int64_t n = rs->RecordsAffected();
      if (n >= 0) out << '(' << n << (n == 1 ? " row affected)" : " rows affected)") << '\n';
      else out << "(done)\n";
    }
    rs = rs->NextRecordset();
  }
  if (format == OutputFormat::Json) out << "]\n";
}

}  // namespace tirvane::cli

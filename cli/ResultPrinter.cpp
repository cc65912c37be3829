// Table, CSV, TSV, Markdown and JSON forms of result sets.
#include "ResultPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when the bytes there are not one.
size_t utf8Length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned cp;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Display width of UTF-8 text, one column per code point.
size_t width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A cell for people (the table form): the value's own text.
std::string displayText(const Variant& v) { return v.isNull() ? "NULL" : v.text(); }

// A cell for programs: dates in ISO 8601 ("YYYY-MM-DD HH:MM:SS"), Null as empty text.
std::string dataText(const Variant& v) {
  if (v.isNull()) return {};
  if (v.type() == VarType::Date) return vartext::formatIsoDate(v.toDate());
  return v.text();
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

// Tab-separated values escape tab, line ends and the backslash itself.
std::string tsvField(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string markdownCell(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '|' || c == '\\') out += '\\', out += c;
    else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    else if (c == '\n' || c == '\r') out += "<br>";
    else out += c;
  }
  return out;
}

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

}  // namespace

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s, i, n);
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + '"';
}

OutputFormat parseOutputFormat(const std::string& name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "csv") return OutputFormat::Csv;
  if (name == "tsv") return OutputFormat::Tsv;
  if (name == "json") return OutputFormat::Json;
  if (name == "markdown") return OutputFormat::Markdown;
  raiseError(errnum::kInvalidCall, "Unknown output format '" + name + "': use table, csv, tsv, json or markdown.");
}

ResultPrinter::ResultPrinter(std::ostream& out, OutputFormat format, bool header)
    : out_(out), format_(format), header_(header) {}

ResultPrinter::~ResultPrinter() { finish(); }

void ResultPrinter::beginSet() {
  if (format_ == OutputFormat::Json) out_ << (count_ ? "," : procedure_ ? "{\"result_sets\": [" : "[");
  else if (count_) out_ << (format_ == OutputFormat::Csv ? "\r\n" : "\n");
  ++count_;
}

void ResultPrinter::print(RecordsetPtr rs) {
  for (; rs; rs = rs->NextRecordset()) {
    if (rs->State() == adStateOpen) {
      beginSet();
      printRows(*rs);
    } else if (format_ == OutputFormat::Table && header_) {
      beginSet();
      const int64_t n = rs->RecordsAffected();
      if (n >= 0) out_ << '(' << n << (n == 1 ? " row affected)" : " rows affected)") << '\n';
      else out_ << "(done)\n";
    }
  }
  out_.flush();
}

void ResultPrinter::printCall(cDataAccess& db, RecordsetPtr first) {
  std::deque<ResultData> sets;
  if (first) {
    for (RecordsetPtr rs = first; rs; rs = db.NextRecordSet())
      if (rs->State() == adStateOpen) sets.push_back(rs->data());
  }
  if (!sets.empty()) print(Recordset::fromResults(nullptr, {}, -1, std::move(sets), adOpenStatic, adLockReadOnly));
}

void ResultPrinter::printProcedureCall(cDataAccess& db, RecordsetPtr first) {
  procedure_ = true;
  printCall(db, first);
  returnValue_ = db.ReturnValue();
  outputs_ = db.Outputs();
}

void ResultPrinter::finish() {
  if (finished_) return;
  finished_ = true;
  if (format_ == OutputFormat::Json) {
    if (procedure_) {
      out_ << (count_ ? "]" : "{\"result_sets\": []") << ", \"return_value\": " << returnValue_ << ", \"output\": {";
      for (size_t i = 0; i < outputs_.size(); ++i)
        out_ << (i ? ", " : "") << jsonString(outputs_[i].first) << ": " << jsonValue(outputs_[i].second);
      out_ << "}}\n";
    } else {
      out_ << (count_ ? "]\n" : "[]\n");
    }
  } else if (procedure_ && (returnValue_ != 0 || !outputs_.empty())) {
    std::ostream& to = format_ == OutputFormat::Table ? out_ : std::cerr;
    if (format_ == OutputFormat::Table && count_) to << '\n';
    to << "Return value: " << returnValue_ << '\n';
    for (const auto& [name, value] : outputs_) to << name << " = " << (value.isNull() ? "NULL" : value.text()) << '\n';
  }
  out_.flush();
}

void ResultPrinter::printRows(Recordset& rs) {
  switch (format_) {
    case OutputFormat::Table: printTable(rs); break;
    case OutputFormat::Csv: printDelimited(rs, ','); break;
    case OutputFormat::Tsv: printDelimited(rs, '\t'); break;
    case OutputFormat::Markdown: printMarkdown(rs); break;
    case OutputFormat::Json: printJson(rs); break;
  }
}

void ResultPrinter::printTable(Recordset& rs) {
  const long n = rs.Fields().Count();
  std::vector<std::string> header;
  std::vector<size_t> widths;
  for (long i = 0; i < n; ++i) {
    header.push_back(rs.Fields(i).Name());
    widths.push_back(header_ ? width(header.back()) : 0);
  }
  std::vector<std::vector<std::string>> rows;
  for (; !rs.EndOfFile(); rs.MoveNext()) {
    std::vector<std::string> row;
    for (long i = 0; i < n; ++i) {
      std::string text = displayText(rs.Fields(i).Value());
      std::replace(text.begin(), text.end(), '\n', ' ');
      std::replace(text.begin(), text.end(), '\r', ' ');
      widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], width(text));
      row.push_back(std::move(text));
    }
    rows.push_back(std::move(row));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out_ << " | ";
      out_ << cells[i];
      if (i + 1 < cells.size()) out_ << std::string(widths[i] - width(cells[i]), ' ');
    }
    out_ << '\n';
  };
  if (header_) {
    line(header);
    for (size_t i = 0; i < widths.size(); ++i) out_ << (i ? "-+-" : "") << std::string(widths[i], '-');
    out_ << '\n';
  }
  for (const auto& row : rows) line(row);
  if (header_) out_ << '(' << rows.size() << (rows.size() == 1 ? " row)" : " rows)") << '\n';
}

void ResultPrinter::printDelimited(Recordset& rs, char separator) {
  const long n = rs.Fields().Count();
  const bool csv = separator == ',';
  const char* const end = csv ? "\r\n" : "\n";
  auto field = [&](const std::string& s) { return csv ? csvField(s) : tsvField(s); };
  if (header_) {
    for (long i = 0; i < n; ++i) out_ << (i ? std::string(1, separator) : "") << field(rs.Fields(i).Name());
    out_ << end;
  }
  for (; !rs.EndOfFile(); rs.MoveNext()) {
    for (long i = 0; i < n; ++i) out_ << (i ? std::string(1, separator) : "") << field(dataText(rs.Fields(i).Value()));
    out_ << end;
  }
}

void ResultPrinter::printMarkdown(Recordset& rs) {
  const long n = rs.Fields().Count();
  if (header_) {
    out_ << '|';
    for (long i = 0; i < n; ++i) out_ << ' ' << markdownCell(rs.Fields(i).Name()) << " |";
    out_ << "\n|";
    for (long i = 0; i < n; ++i) out_ << " --- |";
    out_ << '\n';
  }
  for (; !rs.EndOfFile(); rs.MoveNext()) {
    out_ << '|';
    for (long i = 0; i < n; ++i) {
      const Variant& v = rs.Fields(i).Value();
      out_ << ' ' << (v.isNull() ? "NULL" : markdownCell(dataText(v))) << " |";
    }
    out_ << '\n';
  }
}

void ResultPrinter::printJson(Recordset& rs) {
  const long n = rs.Fields().Count();
  out_ << '[';
  bool firstRow = true;
  for (; !rs.EndOfFile(); rs.MoveNext()) {
    out_ << (firstRow ? "\n  {" : ",\n  {");
    firstRow = false;
    for (long i = 0; i < n; ++i)
      out_ << (i ? ", " : "") << jsonString(rs.Fields(i).Name()) << ": " << jsonValue(rs.Fields(i).Value());
    out_ << '}';
  }
  out_ << (firstRow ? "]" : "\n]");
}

}  // namespace tirvane::cli

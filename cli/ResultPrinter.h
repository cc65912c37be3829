// Prints the result sets of a run for the tool's subcommands, as they come:
// a table for people, RFC 4180 CSV, tab-separated values, Markdown tables,
// or one JSON array holding an array of row objects per result set.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tirvane/Recordset.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::cli {

enum class OutputFormat { Table, Csv, Tsv, Json, Markdown };

// "table", "csv", "tsv", "json" or "markdown"; raises error 5 for another name.
OutputFormat parseOutputFormat(const std::string& name);

class ResultPrinter {
 public:
  // header false leaves out column names (and the table form's row counts);
  // JSON always names its values.
  ResultPrinter(std::ostream& out, OutputFormat format, bool header = true);
  ~ResultPrinter();
  ResultPrinter(const ResultPrinter&) = delete;
  ResultPrinter& operator=(const ResultPrinter&) = delete;

  // Prints rs and every result set chained after it (NextRecordset). In the
  // table form a statement without rows shows its count of affected rows;
  // the other forms carry only result sets with columns. Result sets are
  // separated by an empty line (CSV, TSV, Markdown, table).
  void print(RecordsetPtr rs);
  // What a call of db gave back: its result sets with columns, first and
  // those NextRecordSet gives (its messages went to the host's handler as sent).
  void printCall(cDataAccess& db, RecordsetPtr first);
  // The same for a stored procedure, whose return value and OUTPUT parameters
  // follow its result sets: in JSON the document becomes {"result_sets": [...],
  // "return_value": n, "output": {"@p": value}}; when the procedure has OUTPUT
  // parameters or returned another value than 0, the table form ends with
  // "Return value" and "@p = value" lines, and CSV, TSV and Markdown leave
  // their data alone and give those lines on standard error.
  void printProcedureCall(cDataAccess& db, RecordsetPtr first);
  // Closes the JSON array; the destructor calls it too.
  void finish();
  // Whether any result set or count has been printed.
  bool printedAny() const { return count_ > 0; }

 private:
  void printRows(Recordset& rs);
  void printTable(Recordset& rs);
  void printDelimited(Recordset& rs, char separator);
  void printMarkdown(Recordset& rs);
  void printJson(Recordset& rs);
  void beginSet();

  std::ostream& out_;
  OutputFormat format_;
  bool header_;
  int count_ = 0;
  bool finished_ = false;
  bool procedure_ = false;
  int32_t returnValue_ = 0;
  std::vector<std::pair<std::string, Variant>> outputs_;
};

// A text as a JSON string literal, quotes included; bytes that are not UTF-8
// become U+FFFD, so that the output is always valid JSON.
std::string jsonString(const std::string& s);

}  // namespace tirvane::cli

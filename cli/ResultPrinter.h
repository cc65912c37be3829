// Prints the result sets of an execution for the tool's subcommands: as a
// table for people, as RFC 4180 CSV with a header row, or as one JSON array
// of result sets, each an array of row objects.
#pragma once

#include <ostream>
#include <string>

#include "tirvane/Recordset.h"

namespace tirvane::cli {

enum class OutputFormat { Table, Csv, Json };

// "table", "csv" or "json"; raises error 5 for another name.
OutputFormat parseOutputFormat(const std::string& name);

// Prints first and every result set that follows it (NextRecordset). In the
// table form a statement without rows shows its count of affected rows; CSV
// and JSON carry only result sets with columns.
void printResults(std::ostream& out, RecordsetPtr first, OutputFormat format);

// A text as a JSON string literal, quotes included.
std::string jsonString(const std::string& s);

}  // namespace tirvane::cli

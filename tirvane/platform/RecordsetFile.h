// The file format of a saved recordset (Recordset::Save and Open with adCmdFile).
//
// A UTF-8 text file, one record per line, fields separated by TAB:
//   TIRVANE-RECORDSET<TAB>1
//   FIELD<TAB>type code<TAB>defined size<TAB>name     (one line per column)
//   ROW<TAB>value<TAB>value...                         (one line per row)
// Each value is a tag letter followed by its text: N null, E empty, B boolean
// (1/0), I 16-bit, L 32-bit, Q 64-bit, D double, C currency (scaled by 10,000),
// T date (serial days), S string. Texts escape backslash, TAB, CR and LF as
// \\ \t \r \n.
#pragma once

#include <string>

#include "tirvane/Recordset.h"

namespace tirvane {

void writeRecordsetFile(const std::string& path, const ResultData& data);
// Raises 0x80004005 when the file is missing or not in this format.
ResultData readRecordsetFile(const std::string& path);

}  // namespace tirvane

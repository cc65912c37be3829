// Writing and listing the rows of _zarn_StoredProcs, straight through the
// connection (the texts are data: they never pass the converter).
#include "spemulation/ProcedureStore.h"

#include "spemulation/ProcedureHeader.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Error.h"
#include "tirvane/Recordset.h"

namespace tirvane {

namespace {

constexpr const char* kTable = "_zarn_StoredProcs";

std::string Quoted(const std::string& text) { return "'" + SqlText::ReplaceAll(text, "'", "''") + "'"; }

bool TableExists(const ConnectionPtr& connection) {
  RecordsetPtr tables = connection->OpenSchema(adSchemaTables);
  for (; !tables->EndOfFile(); tables->MoveNext())
    if (SqlText::ToUpperAscii(tables->Fields("TABLE_NAME").Value().text()) == SqlText::ToUpperAscii(kTable))
      return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitProcedureScript(const std::string& script) {
  std::vector<std::string> procedures;
  const std::string text = SqlText::NormalizeLineEnds(script);
  auto takeBatch = [&](std::string_view batch) {
    const size_t start = FindProcedureStart(batch);
    if (start == std::string_view::npos) return;
    procedures.emplace_back(SqlText::TrimSpace(batch.substr(start)));
  };
  size_t batchStart = 0;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
    if (SqlText::ToUpperAscii(SqlText::TrimSpace(line)) == "GO") {
      takeBatch(std::string_view(text).substr(batchStart, lineStart - batchStart));
      batchStart = std::min(lineEnd + 2, text.size());
    }
    lineStart = lineEnd + 2;
  }
  if (batchStart < text.size()) takeBatch(std::string_view(text).substr(batchStart));
  return procedures;
}

std::string StoreProcedure(const ConnectionPtr& connection, const std::string& text) {
  const std::string source = SqlText::NormalizeLineEnds(text);
  const ProcedureHeader header = ReadProcedureHeader(SqlText::TrimSpace(source));
  if ((!header.isProcedure && !header.isFunction) || header.name.empty())
    raiseError(errnum::kInvalidCall, "The text does not begin with CREATE PROCEDURE or FUNCTION and a name");
  if (!TableExists(connection))
    connection->Execute(std::string("CREATE TABLE [") + kTable + "] ([spName] TEXT(255) NOT NULL, [spSQL] MEMO NULL)",
                        nullptr, adExecuteNoRecords);
  connection->BeginTrans();
  try {
    connection->Execute(std::string("DELETE FROM [") + kTable + "] WHERE [spName]=" + Quoted(header.name), nullptr,
                        adExecuteNoRecords);
    connection->Execute(std::string("INSERT INTO [") + kTable + "] ([spName], [spSQL]) VALUES (" +
                            Quoted(header.name) + ", " + Quoted(std::string(SqlText::TrimSpace(source))) + ")",
                        nullptr, adExecuteNoRecords);
    connection->CommitTrans();
  } catch (...) {
    connection->RollbackTrans();
    throw;
  }
  return header.name;
}

std::vector<std::string> ListProcedures(const ConnectionPtr& connection) {
  std::vector<std::string> names;
  if (!TableExists(connection)) return names;
  RecordsetPtr rs = Recordset::create();
  rs->Open(std::string("SELECT [spName] FROM [") + kTable + "] ORDER BY [spName]", connection);
  for (; !rs->EndOfFile(); rs->MoveNext()) names.push_back(rs->Fields(0).Value().text());
  return names;
}

}  // namespace tirvane

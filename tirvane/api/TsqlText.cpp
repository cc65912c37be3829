// The public calls that check and convert T-SQL texts, over the engine's
// checker and the desktop dialect's converter.
#include "tirvane/TsqlText.h"

#include <filesystem>

#include "dataaccess/cDB.h"
#include "platform/jet/JetSession.h"
#include "spemulation/ProcedureStore.h"
#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/StoredProcedures.h"
#include "tsql/Checker.h"
#include "tsql/EngineFunctions.h"
#include "tsql/functions/FunctionLibrary.h"

namespace tirvane {

namespace {
void append(std::vector<CheckResult>& out, std::vector<tsql::CheckEntry> entries) {
  for (tsql::CheckEntry& e : entries)
    out.push_back({std::move(e.file), std::move(e.name), std::move(e.status), e.line, e.column, std::move(e.message)});
}

// The converter looks the types up through one shared connection; it is cleared on every way out.
class ConverterConnectionScope {
 public:
  explicit ConverterConnectionScope(cDB* manager) { Conversion_Source::ConverterConnection = manager; }
  ~ConverterConnectionScope() { Conversion_Source::ConverterConnection = nullptr; }
  ConverterConnectionScope(const ConverterConnectionScope&) = delete;
  ConverterConnectionScope& operator=(const ConverterConnectionScope&) = delete;
};
}  // namespace

std::vector<CheckResult> checkTsql(const std::string& text, const std::string& source) {
  std::vector<CheckResult> out;
  append(out, tsql::checkScript(text, source, nullptr));
  return out;
}

std::vector<CheckResult> checkStoredProcedures(const ConnectionPtr& file, const std::string& source) {
  sqlite3* handle = jet::jetSessionOf(file).handle();
  tsql::registerFunctions(handle);
  tsql::registerEngineFunctions(handle);
  std::vector<CheckResult> out;
  tsql::Checker checker(handle);
  for (const std::string& name : ListProcedures(file))
    append(out, checker.check(procedureText(file, name).value_or(std::string()), source));
  return out;
}

std::string convertTsql(const std::string& text, const std::string& databasePath) {
  cDB manager;
  if (!databasePath.empty()) {
    manager.setDBConnection(std::filesystem::absolute(databasePath).string());
    manager.setDSN("ZARN");
    manager.setDatabaseName(databasePath);
    manager.setUsername("admin");
  }
  std::string converted;
  {
    ConverterConnectionScope scope(databasePath.empty() ? nullptr : &manager);
    converted = Conversion_Source::ConvertSql(text);
  }
  // A line break inside a literal shows as the one it was.
  return SqlText::DecodeLiteralBreaks(SqlText::ReplaceAll(converted, SqlText::kCrLf, "\n"));
}

}  // namespace tirvane

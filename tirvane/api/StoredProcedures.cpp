// The public calls on a file's stored procedures and functions, over the
// procedure store the engine reads and the engine's own header parser.
#include "tirvane/StoredProcedures.h"

#include "platform/jet/JetSession.h"
#include "spemulation/ProcedureStore.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Recordset.h"
#include "tsql/Engine.h"
#include "tsql/Parser.h"
#include "tsql/TsqlError.h"

namespace tirvane {

namespace {
// True only when the file has a table named _zarn_StoredProcs, in any letter case; an empty result
// also gives false, so callers can answer "nothing stored" on a file that never held a procedure
// instead of failing on a missing table.
bool hasProcedureTable(jet::JetSession& session) {
  const std::vector<ResultData> r = session.executeWithParameters(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '_zarn_StoredProcs' COLLATE NOCASE", {}, 0);
  return !r.empty() && !r[0].rows.empty() && r[0].rows[0][0].toLong() > 0;
}
}  // namespace

std::vector<std::string> procedureDefinitions(const std::string& script) { return SplitProcedureScript(script); }

std::vector<std::string> storeProcedures(const ConnectionPtr& file, const std::string& script) {
  std::vector<std::string> names;
  // Each routine in the script is stored in script order, and its name is returned in that same
  // order; a script with no routine, such as "SELECT 1", stores nothing and returns an empty list.
  for (const std::string& text : SplitProcedureScript(script)) names.push_back(StoreProcedure(file, text));
  return names;
}

std::vector<std::string> listProcedures(const ConnectionPtr& file) { return ListProcedures(file); }

std::optional<std::string> procedureText(const ConnectionPtr& file, const std::string& name) {
  jet::JetSession& session = jet::jetSessionOf(file);
  if (!hasProcedureTable(session)) return std::nullopt;
  const std::vector<ResultData> r = session.executeWithParameters(
      "SELECT spSQL FROM [_zarn_StoredProcs] WHERE spName = ? COLLATE NOCASE", {Variant(name)}, 0);
  if (r.empty() || r[0].rows.empty()) return std::nullopt;
  // Line ends are stored as CRLF; callers get LF, so a script written with CRLF comes back with LF
  // line ends.
  return SqlText::ReplaceAll(r[0].rows[0][0].text(), SqlText::kCrLf, "\n");
}

bool removeProcedure(const ConnectionPtr& file, const std::string& name) {
  jet::JetSession& session = jet::jetSessionOf(file);
  if (!hasProcedureTable(session)) return false;
  const std::vector<ResultData> r = session.executeWithParameters(
      "DELETE FROM [_zarn_StoredProcs] WHERE spName = ? COLLATE NOCASE", {Variant(name)}, 0);
  // Only the last result's count is read: true when the DELETE removed at least one row, false
  // when no name matched.
  return !r.empty() && r.back().recordsAffected > 0;
}

std::vector<std::string> procedureParameters(const std::string& createText) {
  std::vector<std::string> names;
  try {
    const std::unique_ptr<tsql::CreateRoutineStmt> routine = tsql::parseRoutine(createText);
    for (const tsql::Parameter& p : routine->params) names.push_back(p.name);
  } catch (const tsql::TsqlError& e) {
    throw tsql::toHostError(e);
  }
  return names;
}

}  // namespace tirvane

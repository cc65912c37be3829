// tirvane exec PATH PROCNAME [ARG...] runs a stored procedure of a database
// file as a host does (cDataAccess.ExecuteCommand) and prints every result
// set; tirvane exec PATH --sql TEXT runs free T-SQL through ExecuteSQL. Both
// run on the T-SQL engine unless --walk asks for the line-by-line walk.
// An ARG is text unless a prefix gives its type: int:5, num:2.5,
// date:2003-03-12, bool:true, text:..., or the word null.
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::cli {

namespace {

struct ExecOptions {
  std::string path;
  std::string procedure;
  std::vector<std::string> args;
  std::string sql;
  std::string format = "table";
  std::string log;
  bool walk = false;
};

[[noreturn]] void badArgument(const std::string& arg, const char* what) {
  raiseError(errnum::kInvalidCall, "Argument '" + arg + "' is not " + what);
}

Variant parseArgument(const std::string& arg) {
  auto after = [&](std::string_view prefix) { return arg.substr(prefix.size()); };
  if (arg == "null") return Variant::null();
  if (arg.rfind("text:", 0) == 0) return Variant(after("text:"));
  if (arg.rfind("int:", 0) == 0) {
    const auto n = vartext::parseNumber(after("int:"));
    if (!n || *n != static_cast<double>(static_cast<int64_t>(*n)) || *n < -9.2e18 || *n > 9.2e18)
      badArgument(arg, "a whole number");
    const auto whole = static_cast<int64_t>(*n);
    if (whole >= INT32_MIN && whole <= INT32_MAX) return Variant(static_cast<int32_t>(whole));
    return Variant(whole);
  }
  if (arg.rfind("num:", 0) == 0) {
    const auto n = vartext::parseNumber(after("num:"));
    if (!n) badArgument(arg, "a number");
    return Variant(*n);
  }
  if (arg.rfind("date:", 0) == 0) {
    const auto d = vartext::parseDate(after("date:"));
    if (!d) badArgument(arg, "a date");
    return Variant(*d);
  }
  if (arg.rfind("bool:", 0) == 0) {
    const std::string v = SqlText::ToUpperAscii(after("bool:"));
    if (v == "TRUE" || v == "1" || v == "YES") return Variant(true);
    if (v == "FALSE" || v == "0" || v == "NO") return Variant(false);
    badArgument(arg, "true or false");
  }
  return Variant(arg);
}

// The result sets one after another, as the printer walks them.
RecordsetPtr chain(const std::vector<RecordsetPtr>& results) {
  std::deque<ResultData> all;
  for (const RecordsetPtr& rs : results)
    if (rs && rs->State() == adStateOpen) all.push_back(rs->data());
  if (all.empty()) return nullptr;
  return Recordset::fromResults(nullptr, {}, -1, std::move(all), adOpenStatic, adLockReadOnly);
}

void runExec(const ExecOptions& o) {
  const OutputFormat format = parseOutputFormat(o.format);
  cDataAccess db;
  // A database file is named by its full path.
  db.setDBConnection(std::filesystem::absolute(o.path).string());
  db.setDatabaseName(std::filesystem::path(o.path).stem().string());
  db.setUsername("tirvane");
  db.setLineWalk(o.walk);
  if (!o.log.empty()) db.setLogFile(std::filesystem::absolute(o.log).string());

  std::vector<RecordsetPtr> results;
  if (!o.sql.empty()) {
    // On the walk table definitions take the converter's direct path; anything else gives its result sets back.
    if (o.walk && SqlText::Like(o.sql, "CREATE *")) {
      db.ExecuteSQL(o.sql);
    } else {
      results.push_back(db.ExecuteSQL(o.sql, true));
    }
  } else {
    Variant args = Variant::missing();
    if (!o.args.empty()) {
      std::vector<Variant> values;
      for (const std::string& a : o.args) values.push_back(parseArgument(a));
      args = Variant::array(std::move(values));
    }
    results.push_back(db.ExecuteCommand(o.procedure, args));
  }
  if (results.empty() || results.front())
    for (RecordsetPtr rs = db.NextRecordSet(); rs; rs = db.NextRecordSet()) results.push_back(rs);
  for (const std::string& m : db.Messages()) std::cerr << m << '\n';
  RecordsetPtr first = chain(results);
  if (!first && format == OutputFormat::Table) std::cout << "(no result sets)\n";
  printResults(std::cout, first, format);
  std::cout.flush();
}

[[maybe_unused]] const bool registered = registerCommand(50, [](CLI::App& app) {
  auto o = std::make_shared<ExecOptions>();
  CLI::App* cmd = app.add_subcommand("exec", "Run a stored procedure (or free T-SQL) of a database file as a host does");
  cmd->add_option("PATH", o->path, "Path of the database file")->required();
  cmd->add_option("PROCNAME", o->procedure, "Name of the procedure in _zarn_StoredProcs");
  cmd->add_option("ARG", o->args,
                  "Arguments in order: text, or int:5, num:2.5, date:2003-03-12, bool:true, text:..., null");
  cmd->add_option("--sql", o->sql, "Run this T-SQL text through ExecuteSQL instead of a procedure");
  cmd->add_option("--format", o->format, "Output: table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  cmd->add_option("--log", o->log, "Append the trace of the run to this file");
  cmd->add_flag("--walk", o->walk,
                "Run on the earlier line-by-line walk instead of the T-SQL engine (as the registry value "
                "\"Procedure Runner\" = \"walk\" does)");
  cmd->callback([o] {
    if (o->sql.empty() == o->procedure.empty())
      throw CLI::ValidationError("exec", "give either PROCNAME [ARG...] or --sql TEXT");
    runExec(*o);
  });
});

}  // namespace

}  // namespace tirvane::cli

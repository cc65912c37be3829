// tirvane check FILE... (or --database PATH for the procedures stored in a
// file) reports for each procedure or batch whether the T-SQL engine runs it
// here: ok, unsupported (naming the construct) or syntax-error, with line,
// column and message. Exits 0 only when every one is ok.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "ScriptText.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/TsqlText.h"

namespace tirvane::cli {

namespace {

// Filled by CLI11 before the callback runs; --format defaults to the table form.
struct CheckOptions {
  std::vector<std::string> files;
  std::string database;
  std::string format = "table";
};

void runCheck(const CheckOptions& o) {
  std::vector<CheckResult> entries;
  // The database's procedures are listed first, opened read-only, then each file's batches in the
  // order the files were given.
  if (!o.database.empty()) entries = checkStoredProcedures(openDatabase(o.database, adModeRead), o.database);
  for (const std::string& file : o.files)
    for (CheckResult& e : checkTsql(readScript(file), file)) entries.push_back(std::move(e));

  bool allOk = true;
  // JSON output is one array with an object per entry; an empty list prints "[]".
  if (o.format == "json") {
    std::cout << '[';
    for (size_t i = 0; i < entries.size(); ++i) {
      const CheckResult& e = entries[i];
      std::cout << (i ? ",\n " : "\n ") << "{\"file\": " << jsonString(e.source) << ", \"name\": " << jsonString(e.name)
                << ", \"status\": " << jsonString(e.status) << ", \"line\": " << e.line << ", \"column\": " << e.column
                << ", \"message\": " << jsonString(e.message) << '}';
    }
    std::cout << (entries.empty() ? "]\n" : "\n]\n");
  }
  // This loop works out allOk in both formats; only the table form prints here.
  for (const CheckResult& e : entries) {
    allOk = allOk && e.status == "ok";
    if (o.format == "json") continue;
    std::cout << e.source << ':' << e.line << ':' << e.column << ": " << e.name << ": " << e.status;
    if (!e.message.empty()) std::cout << ": " << e.message;
    std::cout << '\n';
  }
  // No entries leave allOk true, so the exit code is 0; any status other than "ok" makes it 1.
  exitCode() = allOk ? 0 : 1;
}

// Registered while statics are initialized; rank 55 places "check" among the other subcommands.
[[maybe_unused]] const bool registered = registerCommand(55, [](CLI::App& app) {
  auto o = std::make_shared<CheckOptions>();
  CLI::App* cmd = app.add_subcommand(
      "check", "Report whether each procedure or batch runs on a database file: ok, unsupported or syntax-error");
  cmd->add_option("FILE", o->files, "T-SQL script files (batches separated by GO lines)");
  cmd->add_option("--database", o->database, "Check the procedures stored in this database file");
  cmd->add_option("--format", o->format, "Output: table or json")->check(CLI::IsMember({"table", "json"}));
  cmd->callback([o] {
    // Checks that at least one of FILE or --database was given; with neither the run stops with a
    // CLI11 validation error.
    if (o->files.empty() && o->database.empty())
      throw CLI::ValidationError("check", "give FILE... or --database PATH");
    runCheck(*o);
  });
});

}  // namespace

}  // namespace tirvane::cli

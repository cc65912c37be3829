// tirvane sql PATH "statement": runs the desktop dialect on a database file
// and prints the rows (table, CSV or JSON).
#include <iostream>
#include <memory>
#include <string>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "tirvane/Connection.h"

namespace tirvane::cli {

namespace {

struct SqlOptions {
  std::string path;
  std::string statement;
  std::string format = "table";
};

void runSql(const SqlOptions& o) {
  const OutputFormat format = parseOutputFormat(o.format);
  ConnectionPtr db = Connection::create();
  db->setProvider(kJetProvider);
  db->setMode(adModeReadWrite);
  db->Open(o.path);
  printResults(std::cout, db->Execute(o.statement), format);
  std::cout.flush();
}

[[maybe_unused]] const bool registered = registerCommand(20, [](CLI::App& app) {
  auto o = std::make_shared<SqlOptions>();
  CLI::App* cmd = app.add_subcommand("sql", "Run a statement of the desktop dialect on a database file");
  cmd->add_option("PATH", o->path, "Path of the database file")->required();
  cmd->add_option("STATEMENT", o->statement, "The statement (several may be separated by ;)")->required();
  cmd->add_option("--format", o->format, "Output: table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  cmd->callback([o] { runSql(*o); });
});

}  // namespace

}  // namespace tirvane::cli

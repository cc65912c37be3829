// tirvane convert [FILE|-]: prints what the converter makes of a T-SQL file
// (or of standard input), one statement per line, so that a user sees what
// their procedures become before running them. With --database, the
// comparison types are looked up in that database file as a run would.
#include <iostream>
#include <memory>
#include <string>

#include "CliCommand.h"
#include "ScriptText.h"
#include "tirvane/Error.h"
#include "tirvane/TsqlText.h"

namespace tirvane::cli {

namespace {

struct ConvertOptions {
  std::string file = "-";
  std::string database;
};

void runConvert(const ConvertOptions& options) {
  const std::string out = convertTsql(readScript(options.file), options.database);
  std::cout << out;
  if (!out.empty()) std::cout << '\n';
}

[[maybe_unused]] const bool registered = registerCommand(50, [](CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* cmd = app.add_subcommand("convert", "Print the conversion of T-SQL into the database file's dialect");
  cmd->add_option("FILE", options->file, "T-SQL file to convert; - or nothing for standard input");
  cmd->add_option("--database", options->database,
                  "Database file in which to look up column types for join conditions");
  cmd->callback([options] { runConvert(*options); });
});

}  // namespace

}  // namespace tirvane::cli

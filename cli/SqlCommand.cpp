// tirvane sql DATABASE STATEMENT: runs the desktop dialect on a database file
// (or passes the text to a server) and prints the rows. The text may come
// from -i FILE or standard input ("-"), in batches separated by GO lines.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "ScriptText.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {

struct SqlOptions {
  Target target;
  std::string statement;
  std::vector<std::string> inputs;
  std::vector<std::string> variables;
  OutputOptions output;
};

void runSql(SqlOptions& o) {
  const OutputFormat format = parseOutputFormat(o.output.format);
  const std::vector<ScriptSource> sources = scriptSources("the statement", o.statement, o.inputs);

  ConnectionPtr file;
  std::unique_ptr<cDataAccess> server;
  if (o.target.isServer()) {
    server = std::make_unique<cDataAccess>();
    connect(*server, o.target);
  } else {
    file = openDatabase(o.target.description);
  }
  ResultPrinter printer(o.output.stream(), format, !o.output.noHeader);
  runBatches(sources, parseVariables(o.variables), [&](const std::string& batch) {
    printer.print(file ? file->Execute(batch) : server->ExecuteSQL(batch, true));
  });
  printer.finish();
}

[[maybe_unused]] const bool registered = registerCommand(20, [](CLI::App& app) {
  auto o = std::make_shared<SqlOptions>();
  CLI::App* cmd = app.add_subcommand(
      "sql", "Run statements of the desktop dialect on a database file (or SQL on a server) and print the rows");
  addTargetOptions(cmd, o->target);
  cmd->add_option("STATEMENT", o->statement, "The statements (separated by ;), or - for standard input");
  addScriptOptions(cmd, o->inputs, o->variables);
  addOutputOptions(cmd, o->output);
  cmd->footer(
      "Text is split into batches at lines holding only GO (GO n runs the batch n times); $(name) takes the value "
      "of -v name=value. The run stops at the first batch that fails.\n"
      "Exit status: 0 done, 1 SQL or data error, 2 usage error.");
  cmd->callback([o] {
    if (o->statement.empty() == o->inputs.empty())
      throw CLI::ValidationError("sql", "give either STATEMENT (- for standard input) or -i FILE");
    runSql(*o);
  });
});

}  // namespace

}  // namespace tirvane::cli

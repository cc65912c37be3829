// tirvane sql DATABASE STATEMENT: runs the desktop dialect on a database file
// (or passes the text to a server) and prints the rows. The text may come
// from -i FILE or standard input ("-"), in batches separated by GO lines.
#include <iostream>
#include <map>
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
  std::map<std::string, std::string> variables;
  for (const std::string& v : o.variables) variables[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
  std::vector<std::pair<std::string, std::string>> sources;  // name, text
  if (!o.statement.empty())
    sources.emplace_back("the statement", o.statement == "-" ? readScript("-") : o.statement);
  for (const std::string& file : o.inputs) sources.emplace_back(file == "-" ? "standard input" : file, readScript(file));

  ConnectionPtr file;
  std::unique_ptr<cDataAccess> server;
  if (o.target.isServer()) {
    server = std::make_unique<cDataAccess>();
    connect(*server, o.target);
  } else {
    file = openDatabase(o.target.description);
  }
  ResultPrinter printer(o.output.stream(), format, !o.output.noHeader);
  for (const auto& [name, text] : sources) {
    const std::vector<Batch> batches = splitBatches(substituteVariables(text, variables));
    for (const Batch& batch : batches) {
      try {
        for (int i = 0; i < batch.repeat; ++i) {
          if (file) {
            printer.print(file->Execute(batch.text));
          } else {
            printer.print(server->ExecuteSQL(batch.text, true));
          }
        }
      } catch (const Error&) {
        if (sources.size() > 1 || batches.size() > 1 || name != "the statement")
          std::cerr << "tirvane: in the batch beginning at line " << batch.line << " of " << name << '\n';
        throw;
      }
    }
  }
  printer.finish();
}

[[maybe_unused]] const bool registered = registerCommand(20, [](CLI::App& app) {
  auto o = std::make_shared<SqlOptions>();
  CLI::App* cmd = app.add_subcommand(
      "sql", "Run statements of the desktop dialect on a database file (or SQL on a server) and print the rows");
  addTargetOptions(cmd, o->target);
  cmd->add_option("STATEMENT", o->statement, "The statements (separated by ;), or - for standard input");
  cmd->add_option("-i,--input", o->inputs, "Run the statements in FILE (- for standard input); may be repeated")
      ->allow_extra_args(false);
  cmd->add_option("-v,--variable", o->variables, "name=value: set the script variable $(name)")
      ->allow_extra_args(false)
      ->check([](const std::string& v) {
        return v.find('=') == std::string::npos || v.front() == '=' ? "give -v as name=value" : "";
      });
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

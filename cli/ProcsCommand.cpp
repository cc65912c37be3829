// tirvane procs add PATH FILE... stores the CREATE PROCEDURE texts of script
// files in a database file's _zarn_StoredProcs (name from the header, owner
// dropped, an existing row replaced); tirvane procs list PATH lists them.
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ScriptText.h"
#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {

void runAdd(const std::string& path, const std::vector<std::string>& files) {
  ConnectionPtr db = openDatabase(path);
  for (const std::string& file : files) {
    const std::vector<std::string> procedures = SplitProcedureScript(readScript(file));
    if (procedures.empty()) {
      std::cerr << "tirvane: " << file << ": no CREATE PROCEDURE found\n";
      exitCode() = 1;
    }
    for (const std::string& text : procedures) std::cout << "Stored " << StoreProcedure(db, text) << '\n';
  }
}

void runList(const std::string& path) {
  for (const std::string& name : ListProcedures(openDatabase(path))) std::cout << name << '\n';
}

[[maybe_unused]] const bool registered = registerCommand(40, [](CLI::App& app) {
  CLI::App* procs = app.add_subcommand("procs", "Store and list the procedures of a database file");
  procs->require_subcommand(1);

  struct AddOptions {
    std::string path;
    std::vector<std::string> files;
  };
  auto add = std::make_shared<AddOptions>();
  CLI::App* addCmd = procs->add_subcommand(
      "add", "Store the CREATE PROCEDURE texts of script files (batches separated by GO lines)");
  addCmd->add_option("PATH", add->path, "Path of the database file")->required();
  addCmd->add_option("FILE", add->files, "Script files holding CREATE PROCEDURE texts")->required();
  addCmd->callback([add] { runAdd(add->path, add->files); });

  auto listPath = std::make_shared<std::string>();
  CLI::App* listCmd = procs->add_subcommand("list", "List the stored procedures");
  listCmd->add_option("PATH", *listPath, "Path of the database file")->required();
  listCmd->callback([listPath] { runList(*listPath); });
});

}  // namespace

}  // namespace tirvane::cli

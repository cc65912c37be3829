// tirvane procs add|list|show|remove: the procedures and functions a
// database file keeps in _zarn_StoredProcs. add stores the CREATE PROCEDURE
// and CREATE FUNCTION texts of script files (name from the header, owner
// dropped, an existing row replaced).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ScriptText.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"

namespace tirvane::cli {

namespace {

void runAdd(const std::string& path, const std::vector<std::string>& files) {
  ConnectionPtr db = openDatabase(path);
  for (const std::string& file : files) {
    const std::vector<std::string> names = storeProcedures(db, readScript(file));
    if (names.empty()) {
      std::cerr << "tirvane: " << file << ": no CREATE PROCEDURE or CREATE FUNCTION found\n";
      exitCode() = 1;
    }
    for (const std::string& name : names) std::cout << "Stored " << name << '\n';
  }
}

void runList(const std::string& path) {
  for (const std::string& name : listProcedures(openDatabase(path, adModeRead))) std::cout << name << '\n';
}

void runShow(const std::string& path, const std::string& name) {
  const std::optional<std::string> text = procedureText(openDatabase(path, adModeRead), name);
  if (!text) raiseError(errnum::kInvalidCall, "No stored procedure or function is named " + name + ".");
  std::cout << *text << (text->empty() || text->back() != '\n' ? "\n" : "");
}

void runRemove(const std::string& path, const std::string& name) {
  if (!removeProcedure(openDatabase(path), name))
    raiseError(errnum::kInvalidCall, "No stored procedure or function is named " + name + ".");
  std::cout << "Removed " << name << '\n';
}

struct NamedOptions {
  std::string path;
  std::string name;
};

// A subcommand taking PATH NAME.
void addNamedCommand(CLI::App* procs, const char* name, const char* description,
                     void (*run)(const std::string&, const std::string&)) {
  auto o = std::make_shared<NamedOptions>();
  CLI::App* cmd = procs->add_subcommand(name, description);
  cmd->add_option("PATH", o->path, "Path of the database file")->required();
  cmd->add_option("NAME", o->name, "Name of the procedure or function")->required();
  cmd->callback([o, run] { run(o->path, o->name); });
}

[[maybe_unused]] const bool registered = registerCommand(40, [](CLI::App& app) {
  CLI::App* procs =
      app.add_subcommand("procs", "Store, list, show and remove the procedures and functions of a database file");
  procs->require_subcommand(1);

  struct AddOptions {
    std::string path;
    std::vector<std::string> files;
  };
  auto add = std::make_shared<AddOptions>();
  CLI::App* addCmd = procs->add_subcommand(
      "add", "Store the CREATE PROCEDURE and CREATE FUNCTION texts of script files (batches separated by GO lines)");
  addCmd->add_option("PATH", add->path, "Path of the database file")->required();
  addCmd->add_option("FILE", add->files, "Script files holding the CREATE texts (- for standard input)")->required();
  addCmd->callback([add] { runAdd(add->path, add->files); });

  auto listPath = std::make_shared<std::string>();
  CLI::App* listCmd = procs->add_subcommand("list", "List the stored procedures and functions");
  listCmd->add_option("PATH", *listPath, "Path of the database file")->required();
  listCmd->callback([listPath] { runList(*listPath); });

  addNamedCommand(procs, "show", "Print the CREATE text of a stored procedure or function", runShow);
  addNamedCommand(procs, "remove", "Remove a stored procedure or function", runRemove);
});

}  // namespace

}  // namespace tirvane::cli

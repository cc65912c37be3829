// tirvane newdb PATH: creates an empty database file holding the procedure
// table _zarn_StoredProcs (spName, spSQL).
#include <iostream>
#include <memory>
#include <string>

#include "CliCommand.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"

namespace tirvane::cli {

namespace {

void runNewDb(const std::string& path) {
  createDatabaseFile(path);
  ConnectionPtr db = Connection::create();
  db->setProvider(kJetProvider);
  db->setMode(adModeReadWrite);
  db->Open(path);
  db->Execute("CREATE TABLE [_zarn_StoredProcs] ([spName] TEXT(255) NOT NULL PRIMARY KEY, [spSQL] MEMO)", nullptr,
              adExecuteNoRecords);
  db->Close();
  std::cout << "Created " << path << '\n';
}

[[maybe_unused]] const bool registered = registerCommand(10, [](CLI::App& app) {
  auto path = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("newdb", "Create an empty database file with the table _zarn_StoredProcs");
  cmd->add_option("PATH", *path, "Path of the new database file")->required();
  cmd->callback([path] { runNewDb(*path); });
});

}  // namespace

}  // namespace tirvane::cli

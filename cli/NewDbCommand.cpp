// tirvane newdb PATH [--journal wal|delete]: creates an empty database file
// holding the procedure table _zarn_StoredProcs (spName, spSQL), in the
// journal mode asked for (else the registry's, else the write-ahead log).
#include <iostream>
#include <memory>
#include <string>

#include "CliCommand.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"

namespace tirvane::cli {

namespace {

struct NewDbOptions {
  std::string path;
  std::string journal;
};

void runNewDb(const NewDbOptions& o) {
  const JournalMode journal = o.journal == "wal"      ? JournalMode::Wal
                              : o.journal == "delete" ? JournalMode::Delete
                                                      : JournalMode::Default;
  const std::string& path = o.path;
  createDatabaseFile(path, journal);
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
  auto o = std::make_shared<NewDbOptions>();
  CLI::App* cmd = app.add_subcommand("newdb", "Create an empty database file with the table _zarn_StoredProcs");
  cmd->add_option("PATH", o->path, "Path of the new database file")->required();
  cmd->add_option("--journal", o->journal,
                  "wal: write-ahead log (readers do not wait for writers; needs a local disk; two side files), "
                  "delete: rollback journal (any file system). Default: the registry's setting, else wal")
      ->check(CLI::IsMember({"wal", "delete"}));
  cmd->callback([o] { runNewDb(*o); });
});

}  // namespace

}  // namespace tirvane::cli

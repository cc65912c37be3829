// The table of subcommands.
#include "CliCommand.h"

#include <fstream>
#include <map>
#include <sstream>

#include "tirvane/Error.h"

namespace tirvane::cli {

namespace {
std::multimap<int, CommandSetup>& table() {
  static std::multimap<int, CommandSetup> commands;
  return commands;
}
}  // namespace

bool registerCommand(int rank, CommandSetup setup) {
  table().emplace(rank, std::move(setup));
  return true;
}

void addRegisteredCommands(CLI::App& app) {
  for (auto& [rank, setup] : table()) setup(app);
}

int& exitCode() {
  static int code = 0;
  return code;
}

ConnectionPtr openDatabase(const std::string& path, int32_t mode) {
  ConnectionPtr db = Connection::create();
  db->setProvider(kJetProvider);
  db->setMode(mode);
  db->Open(path);
  return db;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) raiseError(53, "File not found: " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tirvane::cli

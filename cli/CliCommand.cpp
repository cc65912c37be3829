// The table of subcommands.
#include "CliCommand.h"

#include <map>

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

}  // namespace tirvane::cli

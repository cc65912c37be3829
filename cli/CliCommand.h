// Subcommands of the tirvane tool register themselves here; main() adds them
// to the parser in the order of their rank.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "tirvane/Connection.h"

namespace tirvane::cli {

// Adds one subcommand (with its callback) to the application.
using CommandSetup = std::function<void(CLI::App& app)>;

bool registerCommand(int rank, CommandSetup setup);
void addRegisteredCommands(CLI::App& app);

// Exit code of the subcommand that ran (its callback sets it).
int& exitCode();

// A database file opened on the file-database provider.
ConnectionPtr openDatabase(const std::string& path, int32_t mode = adModeReadWrite);
// The bytes of a file; raises 53 when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace tirvane::cli

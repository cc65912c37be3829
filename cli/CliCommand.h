// Subcommands of the tirvane tool register themselves here; main() adds them
// to the parser in the order of their rank.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace tirvane::cli {

// Adds one subcommand (with its callback) to the application.
using CommandSetup = std::function<void(CLI::App& app)>;

bool registerCommand(int rank, CommandSetup setup);
void addRegisteredCommands(CLI::App& app);

// Exit code of the subcommand that ran (its callback sets it).
int& exitCode();

}  // namespace tirvane::cli

// Subcommands of the tirvane tool register themselves here; main() adds them
// to the parser in the order of their rank. Also what several subcommands
// share: how a database is named and reached, and where results go.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::cli {

// Adds one subcommand (with its callback) to the application.
using CommandSetup = std::function<void(CLI::App& app)>;

bool registerCommand(int rank, CommandSetup setup);
void addRegisteredCommands(CLI::App& app);

// Exit code of the subcommand that ran (its callback sets it).
int& exitCode();

// An error on standard error: T-SQL errors first as SQL Server shows them
// (number, level, state, line), then the library's number and text.
void reportError(const Error& e);

// A database file opened on the file-database provider.
ConnectionPtr openDatabase(const std::string& path, int32_t mode = adModeReadWrite);

// A database as the tool's arguments name it: the path of a database file
// (relative or absolute), "ODBC,<data source>,<database>" or
// "SQL,<server>,<database>", with the login for a server.
struct Target {
  std::string description;
  std::string user;
  std::string password;

  bool isServer() const;
  // The library's connection description: a file's path made absolute.
  std::string connectionDescription() const;
};

// On a database file, a batch that defines a procedure or function is stored in the
// file's procedure table (the engine runs stored procedures by name); true
// when it was. On a server the batch runs there as any other.
bool storeProcedureBatch(const Target& target, const std::string& batch);

// Adds the positional DATABASE and -U/-P to a subcommand.
void addTargetOptions(CLI::App* cmd, Target& target);
// Points a data-access object at the target.
void connect(cDataAccess& db, const Target& target);

// Adds -i FILE and -v name=value (each may be repeated) to a subcommand.
void addScriptOptions(CLI::App* cmd, std::vector<std::string>& inputs, std::vector<std::string>& variables);

// Where and how results are written.
struct OutputOptions {
  std::string format = "table";
  bool noHeader = false;
  std::string file;

  // Standard output, or the file (created or truncated) named by -o.
  std::ostream& stream();

 private:
  std::shared_ptr<std::ostream> file_;
};

// Adds --format, --no-header and -o to a subcommand.
void addOutputOptions(CLI::App* cmd, OutputOptions& output);

}  // namespace tirvane::cli

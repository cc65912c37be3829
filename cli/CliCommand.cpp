// The table of subcommands, and the database and output options they share.
#include "CliCommand.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"

namespace tirvane::cli {

namespace {
// A function-local static, so registrations made by other files' static initializers find the map
// built whatever the order of initialization. The multimap keeps ranks ascending and equal ranks
// in insertion order.
std::multimap<int, CommandSetup>& table() {
  static std::multimap<int, CommandSetup> commands;
  return commands;
}

// Only s is upper-cased, so prefix must be given in upper case; e.g. "odbc,dsn,db" matches
// "ODBC,".
bool startsWithNoCase(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}
}  // namespace

// Returns true so a file can register by initializing a static bool with the call.
bool registerCommand(int rank, CommandSetup setup) {
  table().emplace(rank, std::move(setup));
  return true;
}

void addRegisteredCommands(CLI::App& app) {
  // Subcommands are added in ascending rank, the order in which they are listed.
  for (auto& [rank, setup] : table()) setup(app);
}

int& exitCode() {
  static int code = 0;
  return code;
}

void reportError(const Error& e) {
  // A server-style "Msg ..., Level ..., State ..." line goes out only when the error carries a
  // server number other than 0, before the tool's own line.
  if (const ServerError& s = e.server(); s.number != 0) {
    std::cerr << "Msg " << s.number << ", Level " << s.severity << ", State " << s.state;
    if (!s.procedure.empty()) std::cerr << ", Procedure " << s.procedure;
    std::cerr << ", Line " << s.line << '\n';
  }
  std::cerr << "tirvane: error " << formatErrorNumber(e.number()) << ": " << e.description() << '\n';
}

ConnectionPtr openDatabase(const std::string& path, int32_t mode) {
  ConnectionPtr db = Connection::create();
  db->setProvider(kJetProvider);
  db->setMode(mode);
  db->Open(path);
  return db;
}

bool Target::isServer() const {
  // Descriptions starting with "ODBC,", "ODBC;" or "SQL," in any case name a server; anything else
  // is taken as a file path.
  return startsWithNoCase(description, "ODBC,") || startsWithNoCase(description, "ODBC;") ||
         startsWithNoCase(description, "SQL,");
}

std::string Target::connectionDescription() const {
  // A file path is made absolute and normalized, e.g. "./a/../shop.tdb" becomes "<current
  // dir>/shop.tdb"; server descriptions pass through unchanged.
  return isServer() ? description : std::filesystem::absolute(description).lexically_normal().string();
}

bool storeProcedureBatch(const Target& target, const std::string& batch) {
  // Returns false without opening anything for a server target or a batch without procedure
  // definitions; otherwise stores them in the file.
  if (target.isServer() || procedureDefinitions(batch).empty()) return false;
  storeProcedures(openDatabase(target.description), batch);
  return true;
}

void addTargetOptions(CLI::App* cmd, Target& target) {
  cmd->add_option("DATABASE", target.description,
                  "Path of a database file, or ODBC,<data source>,<database>, or SQL,<server>,<database>")
      ->required();
  cmd->add_option("-U,--user", target.user, "Login name on a server (default: the user running the tool)");
  cmd->add_option("-P,--password", target.password, "Password on a server");
}

void connect(cDataAccess& db, const Target& target) {
  db.setDBConnection(target.connectionDescription());
  // Messages go to standard error as a procedure sends them, before a later error too.
  db.setMessageHandler([](const std::string& m) { std::cerr << m << std::endl; });
  if (target.isServer()) {
    // The database part of the description names the database; the login is the caller's.
    db.setDatabaseName(target.description.substr(target.description.rfind(',') + 1));
    const char* user = std::getenv("USER");
    // The login comes from -U first, then a non-empty USER, then "tirvane".
    db.setUsername(!target.user.empty() ? target.user : user && *user ? user : "tirvane");
    db.setPassword(target.password);
  } else {
    // A file's database name is its stem, e.g. "/data/shop.tdb" gives "shop".
    db.setDatabaseName(std::filesystem::path(target.description).stem().string());
    db.setUsername("tirvane");
  }
}

void addScriptOptions(CLI::App* cmd, std::vector<std::string>& inputs, std::vector<std::string>& variables) {
  cmd->add_option("-i,--input", inputs, "Run the script in FILE (- for standard input); may be repeated")
      ->allow_extra_args(false);
  cmd->add_option("-v,--variable", variables, "name=value: set the script variable $(name); may be repeated")
      ->allow_extra_args(false)
      ->check([](const std::string& v) {
        // CLI11 treats an empty string as a pass; values with no '=' or an empty name fail, while
        // "a=" gives an empty value.
        return v.find('=') == std::string::npos || v.front() == '=' ? "give -v as name=value" : "";
      });
}

std::ostream& OutputOptions::stream() {
  if (file.empty()) return std::cout;
  // The file is opened and truncated on the first call only; later calls reuse file_, so every
  // result set goes into the same file.
  if (!file_) {
    auto out = std::make_shared<std::ofstream>(file, std::ios::binary | std::ios::trunc);
    // Error 75 is raised if the file cannot be opened for writing.
    if (!*out) raiseError(75, "Cannot write the file " + file);
    file_ = out;
  }
  return *file_;
}

void addOutputOptions(CLI::App* cmd, OutputOptions& output) {
  cmd->add_option("--format", output.format,
                  "Output: table, csv, tsv, json or markdown. Dates are ISO 8601 in all but table. Several result "
                  "sets: JSON gives an array of arrays of row objects, the others blocks separated by an empty line")
      ->check(CLI::IsMember({"table", "csv", "tsv", "json", "markdown"}));
  cmd->add_flag("--no-header", output.noHeader, "Leave out column names (and the table form's row counts)");
  cmd->add_option("-o,--output", output.file, "Write results to this file instead of standard output");
}

}  // namespace tirvane::cli

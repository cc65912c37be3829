// tirvane export DATABASE [--dir FOLDER | --to DESCRIPTION]: the path from a
// database file to a server. Writes the file's tables, rows and procedures as
// SQL Server T-SQL (one script on standard output, or schema.sql, data.sql and
// procedures.sql in a folder), or creates the tables and rows on a server
// through ODBC.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "CliCommand.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/ServerExport.h"
#include "tirvane/StoredProcedures.h"

namespace tirvane::cli {

namespace {

struct ExportOptions {
  std::string database;
  std::string dir;
  Target server;
};

std::ofstream openOutput(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) raiseError(75, "Cannot write the file " + path.string());
  return out;
}

// The ODBC connection string of "ODBC,<data source>,<database>" or "SQL,<server>,<database>".
std::string serverConnectionString(const std::string& description) {
  const size_t first = description.find_first_of(",;");
  const size_t last = description.rfind(',');
  if (first == std::string::npos || last == first)
    raiseError(errnum::kInvalidCall, "Give --to as ODBC,<data source>,<database> or SQL,<server>,<database>");
  const std::string middle = description.substr(first + 1, last - first - 1);
  const std::string database = description.substr(last + 1);
  if (description[0] == 'S' || description[0] == 's')
    return "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=" + database + ";Data Source=" + middle;
  return "DSN=" + middle + ";DATABASE=" + database;
}

void runExport(const ExportOptions& o) {
  const ConnectionPtr file = openDatabase(o.database, adModeRead);
  if (!o.server.description.empty()) {
    if (!o.server.isServer())
      raiseError(errnum::kInvalidCall, "--to takes a server: ODBC,<data source>,<database> or SQL,<server>,<database>");
    const ConnectionPtr server = Connection::create();
    const char* user = std::getenv("USER");
    server->Open(serverConnectionString(o.server.description),
                 !o.server.user.empty() ? o.server.user : user && *user ? user : "tirvane", o.server.password);
    const ServerCopy copied = copyToServer(file, server);
    std::cout << "Copied the tables, " << copied.rows << " rows and " << copied.procedures
              << " procedures and functions to " << o.server.description << '\n';
    const size_t procedures = listProcedures(file).size();
    if (static_cast<size_t>(copied.procedures) < procedures)
      std::cerr << procedures << " procedures and functions are T-SQL, which only SQL Server runs: "
                << "export them with --dir and run procedures.sql on a SQL Server\n";
    return;
  }
  if (o.dir.empty()) {
    writeSchemaScript(file, std::cout);
    writeDataScript(file, std::cout);
    writeProcedureScript(file, std::cout);
    return;
  }
  const std::filesystem::path dir(o.dir);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) raiseError(75, "Cannot make the folder " + o.dir + ": " + ec.message());
  std::ofstream schema = openOutput(dir / "schema.sql");
  writeSchemaScript(file, schema);
  std::ofstream data = openOutput(dir / "data.sql");
  writeDataScript(file, data);
  std::ofstream procedures = openOutput(dir / "procedures.sql");
  writeProcedureScript(file, procedures);
  std::cout << "Wrote " << (dir / "schema.sql").string() << ", " << (dir / "data.sql").string() << " and "
            << (dir / "procedures.sql").string() << '\n';
}

[[maybe_unused]] const bool registered = registerCommand(45, [](CLI::App& app) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "export", "Write a database file's tables, rows and procedures as SQL Server T-SQL, or copy them to a server");
  cmd->add_option("DATABASE", o->database, "Path of the database file")->required();
  auto* dir = cmd->add_option("--dir", o->dir,
                              "Write schema.sql (tables, keys, indexes), data.sql (INSERTs of 500 rows) and "
                              "procedures.sql (CREATE texts) into this folder");
  cmd->add_option("--to", o->server.description,
                  "Create the tables and rows on this server: ODBC,<data source>,<database> or "
                  "SQL,<server>,<database>; types are mapped for the server (SQL Server, PostgreSQL)")
      ->excludes(dir);
  cmd->add_option("-U,--user", o->server.user, "Login name on the server (default: the user running the tool)");
  cmd->add_option("-P,--password", o->server.password, "Password on the server");
  cmd->footer(
      "Without --dir or --to, one script goes to standard output: tables, then rows, then procedures, batches "
      "separated by GO. Rows keep their identity values (SET IDENTITY_INSERT). Procedures are not copied by --to: "
      "run procedures.sql on the server when its dialect is T-SQL.");
  cmd->callback([o] { runExport(*o); });
});

}  // namespace

}  // namespace tirvane::cli

// The tirvane command-line tool: runs the library's operations from the shell.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <iostream>

#include "tirvane/Error.h"

int main(int argc, char** argv) {
  CLI::App app{"tirvane: run SQL Server stored procedures and T-SQL against a database file or an ODBC source"};
  app.set_version_flag("--version", std::string("tirvane ") + TIRVANE_VERSION);
  app.require_subcommand(0);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (argc == 1) std::cout << app.help();
  return 0;
}

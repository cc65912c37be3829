// The tirvane command-line tool: runs the library's operations from the shell.
#include <CLI/CLI.hpp>

#include <iostream>

#include "CliCommand.h"
#include "tirvane/Error.h"

int main(int argc, char** argv) {
  CLI::App app{"tirvane: run SQL Server stored procedures and T-SQL against a database file or an ODBC source"};
  app.set_version_flag("--version", std::string("tirvane ") + TIRVANE_VERSION);
  tirvane::cli::addRegisteredCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const tirvane::Error& e) {
    // T-SQL errors first as sqlcmd shows them.
    if (const tirvane::ServerError& s = e.server(); s.number != 0) {
      std::cerr << "Msg " << s.number << ", Level " << s.severity << ", State " << s.state;
      if (!s.procedure.empty()) std::cerr << ", Procedure " << s.procedure;
      std::cerr << ", Line " << s.line << '\n';
    }
    std::cerr << "tirvane: error " << tirvane::formatErrorNumber(e.number()) << ": " << e.description() << '\n';
    return 1;
  }
  if (argc == 1) std::cout << app.help();
  return tirvane::cli::exitCode();
}

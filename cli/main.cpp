// The tirvane command-line tool: runs the library's operations from the shell.
// Exit status: 0 done, 1 an SQL or data error, 2 a usage error.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "CliCommand.h"
#include "WaitNotice.h"
#include "tirvane/Error.h"
#include "tirvane/HostHooks.h"

int main(int argc, char** argv) {
  CLI::App app{"tirvane: run SQL Server stored procedures and T-SQL against a database file or an ODBC source"};
  app.set_version_flag("--version", std::string("tirvane ") + TIRVANE_VERSION);
  app.footer("Exit status: 0 done, 1 SQL or data error, 2 usage error. See tirvane(1).");
  tirvane::cli::addRegisteredCommands(app);
  tirvane::host::setClock(std::make_shared<tirvane::cli::WaitNotice>(std::cerr));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and the version exit 0; every other parse error is a usage error, told in one line.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "tirvane: " << e.what() << " (see --help)\n";
    return 2;
  } catch (const tirvane::Error& e) {
    tirvane::cli::reportError(e);
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tirvane: " << e.what() << '\n';
    return 1;
  }
  if (argc == 1) std::cout << app.help();
  return tirvane::cli::exitCode();
}

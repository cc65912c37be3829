// tirvane shell DATABASE: an interactive T-SQL shell on a database file or a
// server. Typed lines gather into a batch that runs at a line holding GO [n]
// or ending with ";"; dot commands ask about the database or change the
// output. On a terminal, lines are edited and kept in a history (libedit).
#include <editline/readline.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "ScriptText.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::cli {

namespace {

struct ShellOptions {
  Target target;
  OutputOptions output;
  bool walk = false;
};

const char* const kHelp =
    "Type T-SQL; a line holding GO (or GO n, to run it n times) or ending with ; runs what was typed.\n"
    "(A CREATE PROCEDURE, FUNCTION, TRIGGER or VIEW runs only at GO.)\n"
    ".tables            list the tables\n"
    ".schema [TABLE]    show the definition of every table, or of one\n"
    ".procs             list the stored procedures\n"
    ".proc NAME         show a stored procedure's text\n"
    ".mode FORMAT       table, csv, tsv, json or markdown\n"
    ".timer on|off      show how long each batch took\n"
    ".help              this text\n"
    ".quit              leave (also .exit or end of input)\n";

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string quotedLiteral(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

class Session {
 public:
  explicit Session(ShellOptions& o) : o_(o), interactive_(isatty(STDIN_FILENO) != 0), format_(parseOutputFormat(o.output.format)) {
    connect(db_, o.target);
    db_.setLineWalk(o.walk);
    if (const char* home = std::getenv("HOME"); home && *home) history_ = std::string(home) + "/.tirvane_history";
    if (interactive_ && !history_.empty()) read_history(history_.c_str());
  }
  ~Session() {
    if (interactive_ && !history_.empty()) write_history(history_.c_str());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads and runs until .quit or the end of input; the exit status.
  int run() {
    if (interactive_)
      std::cout << "tirvane shell on " << o_.target.description << ". Type .help for help.\n" << std::flush;
    std::string buffer;
    std::string line;
    while (read(line, !buffer.empty())) {
      const std::string t = trimmed(line);
      if (buffer.empty() && t.empty()) continue;
      if (buffer.empty() && t[0] == '.') {
        if (!dotCommand(t)) return status();
        continue;
      }
      int go = 0;
      try {
        go = goCount(line);
      } catch (const Error& e) {
        reportError(e);
        failed_ = true;
        continue;
      }
      if (go > 0) {
        if (!trimmed(buffer).empty()) runBatch(buffer, go);
        buffer.clear();
        continue;
      }
      buffer += line + "\n";
      if (t.back() == ';' && !definesObject(buffer)) {
        runBatch(buffer, 1);
        buffer.clear();
      }
    }
    if (!trimmed(buffer).empty()) runBatch(buffer, 1);
    if (interactive_) std::cout << '\n';
    return status();
  }

 private:
  int status() const { return !interactive_ && failed_ ? 1 : 0; }

  bool read(std::string& line, bool continuation) {
    if (!interactive_) return static_cast<bool>(std::getline(std::cin, line));
    char* text = readline(continuation ? "   ...> " : "tirvane> ");
    if (!text) return false;
    line = text;
    std::free(text);
    if (!trimmed(line).empty()) add_history(line.c_str());
    return true;
  }

  // CREATE PROCEDURE and its kind hold ";" inside their bodies.
  static bool definesObject(const std::string& text) {
    std::istringstream words(upperAscii(text));
    std::string first, second;
    words >> first >> second;
    if (first == "ALTER") first = "CREATE";
    return first == "CREATE" && (second == "PROC" || second == "PROCEDURE" || second == "FUNCTION" ||
                                 second == "TRIGGER" || second == "VIEW");
  }

  void runBatch(const std::string& text, int repeat) {
    const auto start = std::chrono::steady_clock::now();
    try {
      if (storeProcedureBatch(o_.target, text)) return;
      ResultPrinter printer(o_.output.stream(), format_, !o_.output.noHeader);
      for (int i = 0; i < repeat; ++i) printer.printCall(db_, db_.ExecuteSQL(text, true));
    } catch (const Error& e) {
      reportError(e);
      failed_ = true;
    }
    if (timer_) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::cout << "Run Time: " << std::fixed << std::setprecision(3) << took.count() << " s\n"
                << std::defaultfloat;
    }
    std::cout.flush();
  }

  // Prints the first column of each row of a query on a server.
  void printServerColumn(const std::string& sql) {
    for (RecordsetPtr rs = db_.ExecuteSQL(sql, true); rs && !rs->EndOfFile(); rs->MoveNext())
      std::cout << rs->Fields(0).Value().text() << '\n';
  }

  void listTables() {
    if (o_.target.isServer()) {
      printServerColumn("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME");
      return;
    }
    RecordsetPtr rs = openDatabase(o_.target.description, adModeRead)->OpenSchema(adSchemaTables);
    for (; rs && !rs->EndOfFile(); rs->MoveNext()) std::cout << rs->Fields("TABLE_NAME").Value().text() << '\n';
  }

  void showSchema(const std::string& table) {
    if (o_.target.isServer()) {
      ResultPrinter printer(std::cout, format_, !o_.output.noHeader);
      printer.print(db_.ExecuteSQL(
          "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM "
          "INFORMATION_SCHEMA.COLUMNS" +
              (table.empty() ? std::string() : " WHERE TABLE_NAME = " + quotedLiteral(table)) +
              " ORDER BY TABLE_NAME, ORDINAL_POSITION",
          true));
      return;
    }
    for (const std::string& statement : schemaStatements(openDatabase(o_.target.description, adModeRead), table))
      std::cout << statement << ";\n";
  }

  void listProcedures() {
    if (o_.target.isServer()) {
      printServerColumn(
          "SELECT ROUTINE_NAME FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_TYPE = 'PROCEDURE' ORDER BY ROUTINE_NAME");
      return;
    }
    for (const std::string& name : tirvane::listProcedures(openDatabase(o_.target.description, adModeRead)))
      std::cout << name << '\n';
  }

  void showProcedure(const std::string& name) {
    if (o_.target.isServer()) {
      printServerColumn("SELECT ROUTINE_DEFINITION FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = " +
                        quotedLiteral(name));
      return;
    }
    const auto text = procedureText(openDatabase(o_.target.description, adModeRead), name);
    if (!text) raiseError(errnum::kInvalidCall, "No stored procedure is named " + name + ".");
    std::cout << *text << (text->empty() || text->back() != '\n' ? "\n" : "");
  }

  // Runs a dot command; false for .quit.
  bool dotCommand(const std::string& line) {
    std::istringstream in(line);
    std::string command, argument, extra;
    in >> command >> argument >> extra;
    try {
      if (command == ".quit" || command == ".exit") return false;
      if (command == ".help") std::cout << kHelp;
      else if (command == ".tables" && argument.empty()) listTables();
      else if (command == ".schema" && extra.empty()) showSchema(argument);
      else if (command == ".procs" && argument.empty()) listProcedures();
      else if (command == ".proc" && !argument.empty() && extra.empty()) showProcedure(argument);
      else if (command == ".mode" && !argument.empty() && extra.empty()) format_ = parseOutputFormat(argument);
      else if (command == ".timer" && (argument == "on" || argument == "off") && extra.empty()) timer_ = argument == "on";
      else raiseError(errnum::kInvalidCall, "Unknown command or wrong arguments: " + line + " (.help lists them)");
    } catch (const Error& e) {
      reportError(e);
      failed_ = true;
    }
    std::cout.flush();
    return true;
  }

  ShellOptions& o_;
  bool interactive_;
  OutputFormat format_;
  cDataAccess db_;
  std::string history_;
  bool timer_ = false;
  bool failed_ = false;
};

[[maybe_unused]] const bool registered = registerCommand(60, [](CLI::App& app) {
  auto o = std::make_shared<ShellOptions>();
  CLI::App* cmd = app.add_subcommand("shell", "An interactive T-SQL shell on a database file or a server");
  addTargetOptions(cmd, o->target);
  addOutputOptions(cmd, o->output);
  cmd->add_flag("--walk", o->walk, "Run on the earlier line-by-line walk instead of the T-SQL engine");
  cmd->footer(kHelp);
  cmd->callback([o] {
    Session session(*o);
    exitCode() = session.run();
  });
});

}  // namespace

}  // namespace tirvane::cli

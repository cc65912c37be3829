// tirvane exec DATABASE PROCNAME [ARG...] runs a stored procedure as a host
// does (cDataAccess.ExecuteCommand) and prints every result set; with --sql
// TEXT, -i FILE or standard input it runs T-SQL through ExecuteSQL, batch by
// batch as SQL Server's tools do. On a database file both run on the T-SQL engine
// unless --walk asks for the line-by-line walk; on a server they go to it.
// An ARG is text unless a prefix gives its type: int:5, num:2.5,
// date:2003-03-12, bool:true, text:..., or the word null; @name=ARG names
// the parameter it is for.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ResultPrinter.h"
#include "ScriptText.h"
#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::cli {

namespace {

struct ExecOptions {
  Target target;
  std::string procedure;
  std::vector<std::string> args;
  std::string sql;
  std::vector<std::string> inputs;
  std::vector<std::string> variables;
  OutputOptions output;
  std::string log;
  bool walk = false;
};

[[noreturn]] void badArgument(const std::string& arg, const char* what) {
  raiseError(errnum::kInvalidCall, "Argument '" + arg + "' is not " + what);
}

Variant parseArgument(const std::string& arg) {
  auto after = [&](std::string_view prefix) { return arg.substr(prefix.size()); };
  if (arg == "null") return Variant::null();
  if (arg.rfind("text:", 0) == 0) return Variant(after("text:"));
  if (arg.rfind("int:", 0) == 0) {
    const auto n = vartext::parseNumber(after("int:"));
    if (!n || *n != static_cast<double>(static_cast<int64_t>(*n)) || *n < -9.2e18 || *n > 9.2e18)
      badArgument(arg, "a whole number");
    const auto whole = static_cast<int64_t>(*n);
    if (whole >= INT32_MIN && whole <= INT32_MAX) return Variant(static_cast<int32_t>(whole));
    return Variant(whole);
  }
  if (arg.rfind("num:", 0) == 0) {
    const auto n = vartext::parseNumber(after("num:"));
    if (!n) badArgument(arg, "a number");
    return Variant(*n);
  }
  if (arg.rfind("date:", 0) == 0) {
    const auto d = vartext::parseDate(after("date:"));
    if (!d) badArgument(arg, "a date");
    return Variant(*d);
  }
  if (arg.rfind("bool:", 0) == 0) {
    const std::string v = upperAscii(after("bool:"));
    if (v == "TRUE" || v == "1" || v == "YES") return Variant(true);
    if (v == "FALSE" || v == "0" || v == "NO") return Variant(false);
    badArgument(arg, "true or false");
  }
  return Variant(arg);
}

// "@name=value": the parameter's name (with its @) and the value's text.
std::optional<std::pair<std::string, std::string>> namedArgument(const std::string& arg) {
  const size_t eq = arg.find('=');
  if (arg.size() < 2 || arg[0] != '@' || eq == std::string::npos || eq < 2) return std::nullopt;
  for (size_t i = 1; i < eq; ++i) {
    const unsigned char c = static_cast<unsigned char>(arg[i]);
    if (!std::isalnum(c) && c != '_' && c != '@' && c != '#' && c != '$' && c < 0x80) return std::nullopt;
  }
  return std::make_pair(arg.substr(0, eq), arg.substr(eq + 1));
}

// A value as a T-SQL literal; text with other than ASCII as Unicode (N'...').
std::string tsqlLiteral(const Variant& v) {
  switch (v.type()) {
    case VarType::Null: return "NULL";
    case VarType::Boolean: return v.toBool() ? "1" : "0";
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: return std::to_string(v.toLongLong());
    case VarType::Double: return vartext::formatDouble(v.toDouble());
    case VarType::Date: {
      std::string iso = vartext::formatIsoDate(v.toDate());
      iso[10] = 'T';  // read the same whatever the session's date format
      return "'" + iso + "'";
    }
    default: {
      const std::string text = v.text();
      bool ascii = true;
      std::string quoted;
      for (char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
      }
      return (ascii ? "'" : "N'") + quoted + "'";
    }
  }
}

// The arguments in parameter order for a procedure of a database file: named
// ones take the place their name has in the procedure's header, parameters
// left out keep their defaults.
Variant placeArguments(const Target& target, const std::string& procedure, std::vector<Variant> values,
                       const std::vector<std::pair<std::string, std::string>>& named) {
  const std::optional<std::string> text = procedureText(openDatabase(target.description, adModeRead), procedure);
  if (!text) return Variant::array(std::move(values));  // the call reports the missing procedure
  const std::vector<std::string> params = procedureParameters(*text);
  for (const auto& [name, value] : named) {
    size_t index = 0;
    while (index < params.size() && upperAscii(params[index]) != upperAscii(name)) ++index;
    if (index == params.size())
      raiseError(errnum::kInvalidCall, name + " is not a parameter for procedure " + procedure + ".");
    if (index < values.size() && !values[index].isMissing())
      raiseError(errnum::kInvalidCall, "Procedure or function " + procedure + " has the argument " + name +
                                           " given more than once.");
    if (values.size() <= index) values.resize(index + 1, Variant::missing());
    values[index] = parseArgument(value);
  }
  return Variant::array(std::move(values));
}

void runProcedure(cDataAccess& db, const ExecOptions& o, ResultPrinter& printer) {
  std::vector<std::pair<std::string, std::string>> named;
  std::vector<Variant> values;
  for (const std::string& a : o.args) {
    if (auto n = namedArgument(a)) named.push_back(*n);
    else if (!named.empty())
      raiseError(errnum::kInvalidCall,
                 "Argument '" + a + "' follows a named argument: give positional arguments first, as EXEC does.");
    else values.push_back(parseArgument(a));
  }
  if (named.empty()) {
    const Variant args = values.empty() ? Variant::missing() : Variant::array(std::move(values));
    printer.printProcedureCall(db, db.ExecuteCommand(o.procedure, args));
  } else if (!o.target.isServer()) {
    printer.printProcedureCall(db, db.ExecuteCommand(o.procedure, placeArguments(o.target, o.procedure, std::move(values), named)));
  } else {
    // A server matches names itself.
    std::string call = "EXEC " + o.procedure;
    const char* sep = " ";
    for (const Variant& v : values) call += sep + tsqlLiteral(v), sep = ", ";
    for (const auto& [name, value] : named) call += sep + name + " = " + tsqlLiteral(parseArgument(value)), sep = ", ";
    printer.printCall(db, db.ExecuteSQL(call, true));
  }
}

bool startsWithCreate(const std::string& sql) {
  const size_t start = sql.find_first_not_of(" \t\r\n");
  return start != std::string::npos && upperAscii(sql.substr(start, 6)) == "CREATE" && sql.size() > start + 6 &&
         std::isspace(static_cast<unsigned char>(sql[start + 6]));
}

void runBatch(cDataAccess& db, const ExecOptions& o, const std::string& sql, ResultPrinter& printer) {
  if (storeProcedureBatch(o.target, sql)) return;
  // On the walk table definitions take the converter's direct path; anything else gives its result sets back.
  if (o.walk && startsWithCreate(sql)) {
    db.ExecuteSQL(sql);
    return;
  }
  printer.printCall(db, db.ExecuteSQL(sql, true));
}

void runScript(cDataAccess& db, const ExecOptions& o, ResultPrinter& printer) {
  const std::vector<ScriptSource> sources = scriptSources("--sql", o.sql, o.inputs);
  runBatches(sources, parseVariables(o.variables), [&](const std::string& batch) { runBatch(db, o, batch, printer); });
}

void runExec(ExecOptions& o) {
  cDataAccess db;
  connect(db, o.target);
  db.setLineWalk(o.walk);
  if (!o.log.empty()) db.setLogFile(std::filesystem::absolute(o.log).string());
  const OutputFormat format = parseOutputFormat(o.output.format);
  std::ostream& out = o.output.stream();
  ResultPrinter printer(out, format, !o.output.noHeader);
  if (!o.procedure.empty()) runProcedure(db, o, printer);
  else runScript(db, o, printer);
  if (!printer.printedAny() && format == OutputFormat::Table && !o.output.noHeader) out << "(no result sets)\n";
  printer.finish();
}

[[maybe_unused]] const bool registered = registerCommand(50, [](CLI::App& app) {
  auto o = std::make_shared<ExecOptions>();
  CLI::App* cmd = app.add_subcommand(
      "exec", "Run a stored procedure, or T-SQL batches, on a database file or a server as a host does");
  addTargetOptions(cmd, o->target);
  cmd->add_option("PROCNAME", o->procedure, "Name of the procedure (in _zarn_StoredProcs on a database file)");
  // The arguments are taken as written (CLI11 would split "[x,y]" into two).
  cmd->allow_extras();
  cmd->add_option("--sql", o->sql, "Run this T-SQL text (- for standard input) instead of a procedure");
  addScriptOptions(cmd, o->inputs, o->variables);
  addOutputOptions(cmd, o->output);
  cmd->add_option("--log", o->log, "Append the trace of the run to this file");
  cmd->add_flag("--walk", o->walk,
                "Run on the earlier line-by-line walk instead of the T-SQL engine (as the registry value "
                "\"Procedure Runner\" = \"walk\" does)");
  cmd->footer(
      "ARG...: the procedure's arguments in order, then any as @name=ARG; each is text, or int:5, num:2.5, "
      "date:2003-03-12, bool:true, text:..., null.\n"
      "Scripts are split into batches at lines holding only GO (GO n runs the batch n times); $(name) takes the "
      "value of -v name=value. The run stops at the first batch that fails.\n"
      "Exit status: 0 done, 1 SQL or data error, 2 usage error.");
  cmd->callback([o, cmd] {
    o->args = cmd->remaining();
    for (const std::string& a : o->args)
      if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) && a[1] != '.')
        throw CLI::ExtrasError("exec", {a});
    if (!o->args.empty() && o->procedure.empty()) throw CLI::ExtrasError("exec", o->args);
    const int sources = !o->procedure.empty() + !o->sql.empty() + !o->inputs.empty();
    if (sources != 1) throw CLI::ValidationError("exec", "give one of PROCNAME [ARG...], --sql TEXT or -i FILE");
    runExec(*o);
  });
});

}  // namespace

}  // namespace tirvane::cli

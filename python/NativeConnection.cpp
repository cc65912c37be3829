// The calls of NativeConnection: parameters converted while the interpreter's
// lock is held, the library's call run without it, the results fetched after.
#include "NativeConnection.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ValueConversion.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"

namespace py = pybind11;

namespace tirvane::python {

namespace {

// T-SQL names and connection keywords compare without regard to letter case.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalNoCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

NativeConnection::NativeConnection(const std::string& description, const std::string& user,
                                   const std::string& password, bool create, int timeout)
    : db_(std::make_unique<cDataAccess>()) {
  isServer_ = startsWithNoCase(description, "ODBC,") || startsWithNoCase(description, "ODBC;") ||
              startsWithNoCase(description, "SQL,");
  py::gil_scoped_release unlocked;
  if (isServer_) {
    db_->setDBConnection(description);
    db_->setDatabaseName(description.substr(description.rfind(',') + 1));
    // The login defaults to the user running the program, as the tool's does.
    const char* login = std::getenv("USER");
    db_->setUsername(!user.empty() ? user : login && *login ? login : "tirvane");
    db_->setPassword(password);
  } else {
    const std::filesystem::path path = std::filesystem::absolute(description).lexically_normal();
    if (create && !std::filesystem::exists(path)) createDatabaseFile(path.string());
    db_->setDBConnection(path.string());
    db_->setDatabaseName(path.stem().string());
    db_->setUsername(user.empty() ? "tirvane" : user);
  }
  if (timeout >= 0) db_->setCommandTimeout(timeout);
  // Opens now, so that a wrong description fails here.
  db_->ExecuteSQL("SELECT 1 AS x", true);
}

cDataAccess& NativeConnection::db() {
  if (!db_) raiseError(errnum::kObjectClosed, "Operation is not allowed when the connection is closed.");
  return *db_;
}

py::dict NativeConnection::execute(const std::string& sql, const py::sequence& names, const py::sequence& values) {
  Parameters params;
  for (size_t i = 0; i < values.size(); ++i) {
    BoundValue b = toVariant(values[i]);
    params.Append({names[i].cast<std::string>(), b.type, std::move(b.value), adParamInput});
  }
  RecordsetPtr first;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mutex_);
    cDataAccess& d = db();
    first = params.Count() == 0 ? d.ExecuteSQL(sql, true) : d.ExecuteSQL(sql, params);
  }
  return collect(first);
}

py::dict NativeConnection::callProcedure(const std::string& name, const py::object& arguments) {
  const bool named = py::isinstance<py::dict>(arguments);
  std::vector<std::pair<std::string, BoundValue>> given;
  if (named) {
    for (auto item : py::reinterpret_borrow<py::dict>(arguments)) {
      std::string key = item.first.cast<std::string>();
      given.emplace_back(key.rfind('@', 0) == 0 ? key : "@" + key, toVariant(item.second));
    }
  } else if (!arguments.is_none()) {
    for (py::handle v : py::reinterpret_borrow<py::sequence>(arguments)) given.emplace_back("", toVariant(v));
  }
  Parameters params;
  RecordsetPtr first;
  py::dict out;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mutex_);
    cDataAccess& d = db();
    if (isServer_) {
      // A server's procedure takes its arguments in order; it tells nothing of OUTPUT here.
      std::vector<Variant> values;
      for (auto& [key, b] : given) {
        if (!key.empty()) raiseError(errnum::kInvalidCall, "Named arguments need a database file");
        values.push_back(b.value);
      }
      first = d.ExecuteCommand(name, Variant::array(std::move(values)));
    } else {
      params = d.ProcedureParameters(name);
      long position = 1;  // after the return value
      for (auto& [key, b] : given) {
        long index = key.empty() ? position++ : 1;
        while (!key.empty() && index < params.Count() && !equalNoCase(params(index).Name, key)) ++index;
        if (index >= params.Count())
          raiseError(errnum::kInvalidCall, key.empty() ? "Procedure or function " + name + " has too many arguments specified."
                                                       : key + " is not a parameter for procedure " + name + ".");
        params(index).Value = std::move(b.value);
      }
      first = d.ExecuteCommand(name, params);
    }
  }
  out = collect(first);
  py::list outputs;  // (position among the arguments, name, value)
  for (long i = 1; i < params.Count(); ++i) {
    const Parameter& p = params.Item(i);
    if (p.Direction == adParamInputOutput) outputs.append(py::make_tuple(i - 1, p.Name, toPython(p.Value, p.Type)));
  }
  out["outputs"] = outputs;
  out["return_value"] = isServer_ ? py::object(py::none()) : py::object(py::int_(db_->ReturnValue()));
  return out;
}

py::dict NativeConnection::collect(RecordsetPtr rs) {
  py::list sets;
  // The first is taken; the others wait in the data-access object.
  while (rs) {
    const ResultData& data = rs->data();
    py::list columns;
    for (const FieldInfo& f : data.fields)
      columns.append(py::make_tuple(py::str(f.name), f.type, f.definedSize > 0 ? py::object(py::int_(f.definedSize)) : py::object(py::none())));
    py::list rows;
    for (const std::vector<Variant>& row : data.rows) {
      py::tuple values(row.size());
      for (size_t i = 0; i < row.size(); ++i) values[i] = toPython(row[i], data.fields[i].type);
      rows.append(std::move(values));
    }
    if (!data.fields.empty()) sets.append(py::make_tuple(std::move(columns), std::move(rows)));
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mutex_);
    rs = db().NextRecordSet();
  }
  py::list messages;
  for (const std::string& m : db().Messages()) messages.append(py::str(py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(m.data(), static_cast<Py_ssize_t>(m.size()), "replace"))));
  py::dict out;
  out["sets"] = sets;
  out["rowcount"] = db().RecordsAffected();
  out["messages"] = messages;
  return out;
}

void NativeConnection::begin() {
  py::gil_scoped_release unlocked;
  std::lock_guard lock(mutex_);
  db().BeginTrans();
}

bool NativeConnection::inTransaction() {
  if (!db_) return false;
  py::gil_scoped_release unlocked;
  std::lock_guard lock(mutex_);
  return db_->TransactionCount() > 0;
}

// Every level ends, those a batch began with BEGIN TRANSACTION too.
void NativeConnection::endTransactions(void (cDataAccess::*end)()) {
  py::gil_scoped_release unlocked;
  std::lock_guard lock(mutex_);
  cDataAccess& d = db();
  for (int32_t open = d.TransactionCount(); open > 0;) {
    (d.*end)();
    const int32_t left = d.TransactionCount();
    // A commit the busy file refused leaves the transaction open.
    if (left >= open)
      raiseError(errnum::kJetRecordLocked1,
                 "The database is busy: the transaction stays open; commit again later or roll back");
    open = left;
  }
}

void NativeConnection::commit() { endTransactions(&cDataAccess::CommitTrans); }

void NativeConnection::rollback() { endTransactions(&cDataAccess::RollbackTrans); }

void NativeConnection::close() {
  if (!db_) return;
  py::gil_scoped_release unlocked;
  std::lock_guard lock(mutex_);
  // Released, the data-access object closes its connection, which rolls back what is open.
  db_.reset();
}

}  // namespace tirvane::python

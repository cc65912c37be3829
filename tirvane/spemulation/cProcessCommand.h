// cProcessCommand runs one stored procedure (or one free-standing statement)
// against a database file: it binds the arguments to the parameters of the
// procedure header, has the text converted to the desktop dialect, and walks
// the converted lines one by one (parameters and variables written in,
// IF/ELSE/BEGIN/END steered, derived tables turned into saved queries),
// appending every result set to the caller's collection. One object serves
// one call; the connection manager and the collection are lent by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataaccess/cLog.h"
#include "spemulation/ProcedureHeader.h"
#include "tirvane/Collection.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Dictionary.h"
#include "tirvane/Recordset.h"
#include "tirvane/Variant.h"

namespace tirvane {

class cDB;

class cProcessCommand {
 public:
  cProcessCommand() = default;
  cProcessCommand(const cProcessCommand&) = delete;
  cProcessCommand& operator=(const cProcessCommand&) = delete;

  // The collection the result sets are appended to (lent by the caller; an
  // own one until a collection is set).
  Collection<RecordsetPtr>* RsCollection() const { return rsCollection_; }
  void setRsCollection(Collection<RecordsetPtr>* collection) { rsCollection_ = collection ? collection : &ownResults_; }
  // A temporary saved query made for the current statement still exists; its name.
  bool QueryCreated = false;
  std::string QName;

  const std::string& LogFile() const { return log_.sLogFile(); }
  void setLogFile(const std::string& path) { log_.setsLogFile(path); }
  int32_t DefaultCursorType() const { return defaultCursorType_; }
  void setDefaultCursorType(int32_t v) { defaultCursorType_ = v; }
  int32_t DefaultLockType() const { return defaultLockType_; }
  void setDefaultLockType(int32_t v) { defaultLockType_ = v; }
  cDB* Database() const { return database_; }
  void setDatabase(cDB* db) { database_ = db; }
  // The text as stored (line ends made CR LF); the let drops one trailing ";".
  const std::string& StoredProcedureSQL() const { return storedProcedureSQL_; }
  void setStoredProcedureSQL(const std::string& text);
  const std::string& StoredProcName() const { return storedProcName_; }
  void setStoredProcName(const std::string& name) { storedProcName_ = name; }
  // What the host passed: Missing, one value, or an array; after binding, text
  // arguments are cut to their declared length.
  const Variant& Arguments() const { return arguments_; }
  void setArguments(const Variant& args) { arguments_ = args; }

  // Binds the arguments (error 0x80040201 when they do not fit the parameter
  // list; nothing runs then) and interprets the text.
  void ProcessCommand();

  // Derived tables of a statement become saved queries; in an UPDATE, value
  // sub-queries are run first and replaced by their value.
  std::string CheckForQuery(std::string& sSQL);
  void DeleteQuery(const std::string& sQueryName);
  // Drops the saved queries named QUERY<digits> made in an earlier clock minute.
  void DeleteQuerys();

  // Writes parameter values into a converted line and rewrites the identity,
  // row-count and column-alias forms.
  std::string PreprocessLine(std::string line);
  // Writes the current values of the procedure's variables into a text.
  // Inside conditions a Null value is written as Null.
  std::string SubstituteVariables(const std::string& text, bool forCondition = false);
  // Sets RecordsAffected to the number of rows of rs, consuming and closing it.
  void CountRows(RecordsetPtr rs);

  // The parameter dictionary: upper-case name with "@" to the bound value,
  // longest names first.
  const tirvane::Dictionary<Variant>& Dictionary() const { return dictionary_; }
  int64_t RecordsAffected() const { return recordsAffected_; }
  const std::string& LastInsertTable() const { return lastInsertTable_; }

  // Opens a result set over the connection, repeating a call that fails
  // with 0x80004005 (at most twice in one execution, after back-off waits).
  RecordsetPtr OpenRecordset(const std::string& sql, int32_t cursorType = adOpenUnspecified,
                             int32_t lockType = adLockUnspecified, int32_t options = -1);

 private:
  bool BindArguments();
  static tirvane::Dictionary<Variant> OrderParameters(const std::vector<std::string>& names,
                                                      const std::vector<Variant>& values);
  void InterpretProcedure();
  // Runs line i of the walk; false after RETURN.
  bool ProcessLine();
  // SELECT [TOP n] target = expression, ...: each item assigns a variable or a
  // parameter from the first row of one query. False for any other line.
  bool SelectAssignment(const std::string& line);
  // A parameter's new value; numbers stay numbers unless its type is a text type.
  void StoreParameter(const std::string& name, const Variant& value);
  // Raises the server's error for an "@NAME" that is neither parameter nor declared variable.
  void RefuseUndeclaredNames(const std::string& line) const;
  void SelectLine(const std::string& line);
  void SetLine(const std::string& line);
  void CommandLine(std::string line);
  void ConditionLine(const std::string& line);
  bool ExistsCondition(std::string line);
  bool ExpressionCondition(const std::string& line);
  // Index of the END closing the BEGIN at line k (k itself when it is no BEGIN).
  size_t FindBlockEnd(size_t k) const;
  // Index of the last line of the statement that starts at line k: a block,
  // an IF with its body and ELSE part, or a single line.
  size_t FindStatementEnd(size_t k, int depth = 0) const;
  // After line i: a finished IF part that ran makes the walk pass over the ELSE part after it.
  void SkipElseParts();

  // The value an assignment gives: a literal, a number, Null, or what the engine computes.
  Variant EvaluateAssignment(const std::string& expr);
  Variant ValueQuery(const std::string& sql);
  // The value of a value sub-query "(SELECT ...)" as a literal; none when the engine refuses it on its own.
  std::optional<std::string> SubQueryValue(const std::string& sub);
  std::string IdentityColumn();
  std::string IdentityValue();
  std::string RewriteIdentityAssignment(std::string line, bool allowText);
  std::string RewriteRowCount(std::string line) const;
  std::string ParameterLiteral(const std::string& name, const Variant& value);
  std::string VariableLiteral(const std::string& name, const Variant& value, bool forCondition);
  bool VariableDeclaredAsText(const std::string& name);
  // The type written after "@NAME as " in the text, upper-cased; empty when none.
  const std::string& DeclaredParameterType(const std::string& name);
  void Execute(const std::string& sql);
  void Trace(const char* message);
  void Trace(const std::string& message);
  template <class Step>
  auto WithRetry(Step&& step) -> decltype(step());

  Collection<RecordsetPtr> ownResults_;
  Collection<RecordsetPtr>* rsCollection_ = &ownResults_;
  std::string storedProcedureSQL_;
  ProcedureHeader header_;  // read by binding
  tirvane::Dictionary<Variant> dictionary_;
  std::unordered_map<std::string, std::string> parameterTypes_;  // upper-case name to declared type
  Variant arguments_ = Variant::missing();
  cDB* database_ = nullptr;
  std::string lastInsertTable_;
  int64_t recordsAffected_ = -1;
  int32_t defaultLockType_ = adLockReadOnly;
  int32_t defaultCursorType_ = adOpenKeyset;
  cLog log_;
  std::string storedProcName_;

  // State of one walk.
  std::vector<std::string> lines_;
  size_t i_ = 0;
  std::vector<size_t> elseSkips_;  // ends of IF parts that ran
  int16_t retryCount_ = 0;
  bool rowCountUsed_ = false;
  bool declaredTypesRead_ = false;
  std::unordered_map<std::string, std::string> variableTypes_;  // "~NAME" to declared type
  std::unordered_map<std::string, std::string> asTypes_;        // parameter to its "as" type
};

}  // namespace tirvane

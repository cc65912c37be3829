// Client-side recordsets: every row of a result is fetched into memory when
// the recordset opens; further result sets of the same execution wait for
// NextRecordset. A recordset keeps its source so that Requery runs it again,
// and writes edited values back to the one table it was read from on Update.
// Recordsets are shared objects (std::shared_ptr), as the classic ones were
// reference counted; they are not thread-safe.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tirvane/DataTypes.h"
#include "tirvane/Variant.h"

namespace tirvane {

class Connection;
class Recordset;
using ConnectionPtr = std::shared_ptr<Connection>;
using RecordsetPtr = std::shared_ptr<Recordset>;

// What a provider knows of one column of a result.
struct FieldInfo {
  std::string name;
  int32_t type = adVarWChar;  // classic data-type code
  int64_t definedSize = 0;
  std::string baseTable;  // table the column was read from, when known
  std::string baseColumn;
};

// One result set as a provider fetched it.
struct ResultData {
  std::vector<FieldInfo> fields;
  std::vector<std::vector<Variant>> rows;
  int64_t recordsAffected = -1;
  // Set by providers that can write rows back: the table and a key per row.
  std::string updateTable;
  std::vector<int64_t> rowKeys;
};

class TIRVANE_API Field {
 public:
  const std::string& Name() const;
  int32_t Type() const;
  int64_t DefinedSize() const;
  // The value in the current row; raises 3021 when there is no current row.
  const Variant& Value() const;
  // Edits the current row; Update writes the edit to the database.
  void setValue(const Variant& value);

 private:
  friend class Recordset;
  friend class FieldCollection;
  Field(Recordset* rs, size_t index) : rs_(rs), index_(index) {}
  Recordset* rs_;
  size_t index_;
};

class TIRVANE_API FieldCollection {
 public:
  long Count() const;
  Field Item(long index) const;              // 0-based; raises 3265 out of range
  Field Item(const std::string& name) const;  // ignores case; raises 3265 when absent
  Field operator()(long index) const { return Item(index); }
  Field operator()(const std::string& name) const { return Item(name); }

 private:
  friend class Recordset;
  explicit FieldCollection(Recordset* rs) : rs_(rs) {}
  Recordset* rs_;
};

class TIRVANE_API Recordset : public std::enable_shared_from_this<Recordset> {
 public:
  static RecordsetPtr create();

  int32_t CursorType() const { return cursorType_; }
  void setCursorType(int32_t v) { cursorType_ = v; }
  int32_t LockType() const { return lockType_; }
  void setLockType(int32_t v) { lockType_ = v; }
  ConnectionPtr ActiveConnection() const { return connection_; }
  void setActiveConnection(ConnectionPtr c) { connection_ = std::move(c); }
  const std::string& Source() const { return source_; }

  // Runs source on the connection (or this recordset's ActiveConnection);
  // with options adCmdFile, or without any connection, reads a file written by Save.
  void Open(const std::string& source, ConnectionPtr connection = nullptr,
            int32_t cursorType = adOpenUnspecified, int32_t lockType = adLockUnspecified,
            int32_t options = -1);
  void Close();
  int32_t State() const { return open_ ? adStateOpen : adStateClosed; }

  bool BOF() const;
  // End of file ("EOF" is a macro of the C library).
  bool EndOfFile() const;
  long RecordCount() const;
  long AbsolutePosition() const;  // 1-based, or -1 (unknown) at BOF/EOF
  void MoveFirst();
  void MoveNext();
  void MovePrevious();
  void MoveLast();

  FieldCollection Fields() { return FieldCollection(this); }
  Field Fields(long index) { return FieldCollection(this).Item(index); }
  Field Fields(const std::string& name) { return FieldCollection(this).Item(name); }

  // The next result set of the same execution, or none. This recordset closes.
  RecordsetPtr NextRecordset(int64_t* recordsAffected = nullptr);
  void Requery(int32_t options = -1);
  // Writes the edited fields of the current row back to the recordset's table.
  void Update();
  void CancelUpdate();
  // Writes the rows and field descriptions to a file Open can read back.
  void Save(const std::string& path) const;

  // For providers and the library: a recordset over fetched results.
  static RecordsetPtr fromResults(ConnectionPtr connection, std::string source, int32_t options,
                                  std::vector<ResultData> results, int32_t cursorType, int32_t lockType);
  static RecordsetPtr fromResults(ConnectionPtr connection, std::string source, int32_t options,
                                  std::deque<ResultData> results, int32_t cursorType, int32_t lockType);
  const ResultData& data() const { return data_; }
  // The values a stored-procedure source or a text with ? markers is run with again by Requery.
  void setCallArguments(std::vector<Variant> args) { callArgs_ = std::move(args); }
  int64_t RecordsAffected() const { return data_.recordsAffected; }

 private:
  friend class Field;
  friend class FieldCollection;
  void checkOpen() const;
  void load(std::vector<ResultData> results);

  ConnectionPtr connection_;
  std::string source_;
  int32_t options_ = -1;
  int32_t cursorType_ = adOpenForwardOnly;
  int32_t lockType_ = adLockReadOnly;
  bool open_ = false;
  ResultData data_;
  std::vector<ResultData> pending_;  // the further result sets, in order
  long position_ = 0;  // 0-based row; == rows.size() at EOF, -1 at BOF
  std::vector<std::pair<size_t, Variant>> edits_;
  std::vector<Variant> callArgs_;
};

}  // namespace tirvane

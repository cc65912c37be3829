// Client-side recordset: navigation over fetched rows, further result sets,
// requery and writing edits back through the provider.
#include "tirvane/Recordset.h"

#include <strings.h>

#include "platform/ProviderSession.h"
#include "platform/RecordsetFile.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"

namespace tirvane {

namespace {
[[noreturn]] void noCurrentRecord() {
  raiseError(errnum::kNoCurrentRecord,
             "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
             "current record.");
}
[[noreturn]] void itemNotFound() {
  raiseError(errnum::kItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
}  // namespace

const std::string& Field::Name() const { return rs_->data_.fields[index_].name; }
int32_t Field::Type() const { return rs_->data_.fields[index_].type; }
int64_t Field::DefinedSize() const { return rs_->data_.fields[index_].definedSize; }

const Variant& Field::Value() const {
  rs_->checkOpen();
  for (const auto& [i, v] : rs_->edits_)
    if (i == index_) return v;
  if (rs_->BOF() || rs_->EndOfFile()) noCurrentRecord();
  return rs_->data_.rows[static_cast<size_t>(rs_->position_)][index_];
}

void Field::setValue(const Variant& value) {
  rs_->checkOpen();
  if (rs_->lockType_ == adLockReadOnly)
    raiseError(errnum::kReadOnlyRecordset,
               "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
               "selected locktype.");
  if (rs_->BOF() || rs_->EndOfFile()) noCurrentRecord();
  for (auto& [i, v] : rs_->edits_)
    if (i == index_) {
      v = value;
      return;
    }
  rs_->edits_.emplace_back(index_, value);
}

long FieldCollection::Count() const { return static_cast<long>(rs_->data_.fields.size()); }

Field FieldCollection::Item(long index) const {
  if (index < 0 || index >= Count()) itemNotFound();
  return Field(rs_, static_cast<size_t>(index));
}

Field FieldCollection::Item(const std::string& name) const {
  const auto& fields = rs_->data_.fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i].name.c_str(), name.c_str()) == 0) return Field(rs_, i);
  itemNotFound();
}

RecordsetPtr Recordset::create() { return std::make_shared<Recordset>(); }

RecordsetPtr Recordset::fromResults(ConnectionPtr connection, std::string source, int32_t options,
                                    std::deque<ResultData> results, int32_t cursorType, int32_t lockType) {
  return fromResults(std::move(connection), std::move(source), options,
                     std::vector<ResultData>(std::make_move_iterator(results.begin()),
                                             std::make_move_iterator(results.end())),
                     cursorType, lockType);
}

RecordsetPtr Recordset::fromResults(ConnectionPtr connection, std::string source, int32_t options,
                                    std::vector<ResultData> results, int32_t cursorType, int32_t lockType) {
  RecordsetPtr rs = create();
  rs->connection_ = std::move(connection);
  rs->source_ = std::move(source);
  rs->options_ = options;
  if (cursorType != adOpenUnspecified) rs->cursorType_ = cursorType;
  if (lockType != adLockUnspecified) rs->lockType_ = lockType;
  rs->load(std::move(results));
  return rs;
}

void Recordset::load(std::vector<ResultData> results) {
  edits_.clear();
  if (results.empty()) results.emplace_back();
  data_ = std::move(results.front());
  results.erase(results.begin());
  pending_ = std::move(results);
  // A result without columns (a statement's row count) leaves the recordset closed.
  open_ = !data_.fields.empty();
  position_ = 0;
}

void Recordset::Open(const std::string& source, ConnectionPtr connection, int32_t cursorType, int32_t lockType,
                     int32_t options) {
  if (open_) raiseError(errnum::kUnspecified, "Operation is not allowed when the object is open.");
  if (connection) connection_ = std::move(connection);
  if (cursorType != adOpenUnspecified) cursorType_ = cursorType;
  if (lockType != adLockUnspecified) lockType_ = lockType;
  source_ = source;
  options_ = options;
  if (options == adCmdFile || !connection_) {
    std::vector<ResultData> results;
    results.push_back(readRecordsetFile(source));
    load(std::move(results));
    open_ = true;
    return;
  }
  ProviderSession& session = connection_->session();
  std::vector<ResultData> results = (options == adCmdStoredProc)
                                        ? session.callProcedure(source, {}, connection_->CommandTimeout())
                                        : session.execute(source, connection_->CommandTimeout());
  load(std::move(results));
}

void Recordset::Close() {
  checkOpen();
  open_ = false;
  data_ = ResultData{};
  pending_.clear();
  edits_.clear();
  position_ = 0;
}

void Recordset::checkOpen() const {
  if (!open_) raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
}

bool Recordset::BOF() const {
  checkOpen();
  return data_.rows.empty() || position_ < 0;
}

bool Recordset::EndOfFile() const {
  checkOpen();
  return data_.rows.empty() || position_ >= static_cast<long>(data_.rows.size());
}

long Recordset::RecordCount() const {
  checkOpen();
  return static_cast<long>(data_.rows.size());
}

long Recordset::AbsolutePosition() const {
  checkOpen();
  if (BOF() || EndOfFile()) return -1;
  return position_ + 1;
}

void Recordset::MoveFirst() {
  checkOpen();
  edits_.clear();
  position_ = 0;
}

void Recordset::MoveNext() {
  checkOpen();
  if (EndOfFile()) noCurrentRecord();
  edits_.clear();
  ++position_;
}

void Recordset::MovePrevious() {
  checkOpen();
  if (BOF()) noCurrentRecord();
  edits_.clear();
  --position_;
}

void Recordset::MoveLast() {
  checkOpen();
  edits_.clear();
  position_ = data_.rows.empty() ? 0 : static_cast<long>(data_.rows.size()) - 1;
}

RecordsetPtr Recordset::NextRecordset(int64_t* recordsAffected) {
  open_ = false;
  edits_.clear();
  if (pending_.empty()) {
    data_ = ResultData{};
    if (recordsAffected) *recordsAffected = -1;
    return nullptr;
  }
  std::vector<ResultData> rest = std::move(pending_);
  pending_.clear();
  data_ = ResultData{};
  RecordsetPtr next = fromResults(connection_, source_, options_, std::move(rest), cursorType_, lockType_);
  if (recordsAffected) *recordsAffected = next->data_.recordsAffected;
  return next;
}

void Recordset::Requery(int32_t options) {
  checkOpen();
  if (!connection_ || options_ == adCmdFile) {
    position_ = 0;
    edits_.clear();
    return;
  }
  ProviderSession& session = connection_->session();
  std::vector<ResultData> results = (options_ == adCmdStoredProc)
                                        ? session.callProcedure(source_, callArgs_, connection_->CommandTimeout())
                                        : session.executeWithParameters(source_, callArgs_, connection_->CommandTimeout());
  load(std::move(results));
  open_ = true;
}

void Recordset::Update() {
  checkOpen();
  if (edits_.empty()) return;
  if (lockType_ == adLockReadOnly)
    raiseError(errnum::kReadOnlyRecordset,
               "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
               "selected locktype.");
  if (BOF() || EndOfFile()) noCurrentRecord();
  if (!connection_) raiseError(errnum::kUnspecified, "The recordset has no connection to write its changes to.");
  connection_->session().updateRow(data_, static_cast<size_t>(position_), edits_);
  edits_.clear();
}

void Recordset::CancelUpdate() { edits_.clear(); }

void Recordset::Save(const std::string& path) const {
  checkOpen();
  writeRecordsetFile(path, data_);
}

}  // namespace tirvane

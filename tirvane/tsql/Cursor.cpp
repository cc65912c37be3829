// Cursors: the options of DECLARE CURSOR, the rows kept at OPEN, the fetch
// directions, and the LOCAL and GLOBAL names of a connection.
#include "tsql/Cursor.h"

#include <algorithm>

#include "tsql/Catalog.h"

namespace tirvane::tsql {

namespace {

// Values per chunk of rows, and chunks a connection keeps for its next cursors (about 1.5 MB).
constexpr size_t kChunkValues = 512;
constexpr size_t kPoolChunks = 64;

bool has(const std::vector<std::string>& options, const char* o) {
  return std::find(options.begin(), options.end(), o) != options.end();
}

}  // namespace

bool Cursor::readOnly(const std::vector<std::string>& o) {
  return has(o, "READ_ONLY") || has(o, "STATIC") || has(o, "INSENSITIVE") || has(o, "FAST_FORWARD");
}

Cursor::Cursor(const DeclareCursorStmt& d, const CompiledQuery& q, std::vector<Value> params)
    : name_(d.name), sql_(q.sql), params_(std::move(params)), columns_(q.columns), keyTable_(q.keyTable) {
  const auto& o = d.options;
  // The server's default scope is GLOBAL; a cursor variable's is its procedure or batch.
  global_ = !d.variable && !has(o, "LOCAL");
  const bool fastForward = has(o, "FAST_FORWARD");
  // FAST_FORWARD reads like STATIC: forward only and read only.
  const bool isStatic = has(o, "STATIC") || has(o, "INSENSITIVE") || fastForward;
  // STATIC, KEYSET and DYNAMIC scroll unless FORWARD_ONLY says otherwise.
  scroll_ = has(o, "SCROLL") ||
            (!has(o, "FORWARD_ONLY") && !fastForward && (has(o, "STATIC") || has(o, "KEYSET") || has(o, "DYNAMIC")));
  if (keyTable_.empty() || isStatic)
    kind_ = Kind::Static;
  else
    kind_ = has(o, "KEYSET") ? Kind::Keyset : Kind::Dynamic;
  updatable_ = kind_ != Kind::Static && !readOnly(o);
}

Cursor::~Cursor() {
  releaseRows();
  sqlite3_finalize(reread_);
}

void Cursor::releaseRows() {
  for (std::vector<Value>& chunk : chunks_) {
    if (!pool_ || pool_->size() >= kPoolChunks) break;
    chunk.clear();
    pool_->push_back(std::move(chunk));
  }
  chunks_.clear();
  rowids_.clear();
}

int Cursor::open(sqlite3* db) {
  // A row read this way ends with its rowid when the query has a key table.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql_.c_str(), static_cast<int>(sql_.size()), &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (size_t i = 0; i < params_.size(); ++i) params_[i].bind(st, static_cast<int>(i + 1));
  const int width = static_cast<int>(columns_.size());
  const bool keyed = !keyTable_.empty();
  releaseRows();
  chunkRows_ = std::max<size_t>(1, kChunkValues / std::max<size_t>(1, columns_.size()));
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (rowids_.size() % chunkRows_ == 0) {
      if (pool_ && !pool_->empty()) {
        chunks_.push_back(std::move(pool_->back()));
        pool_->pop_back();
      } else {
        chunks_.emplace_back();
      }
      chunks_.back().reserve(std::max(kChunkValues, columns_.size()));
    }
    std::vector<Value>& chunk = chunks_.back();
    for (int i = 0; i < width; ++i) chunk.emplace_back(Value::fromColumn(st, i));
    rowids_.push_back(keyed ? sqlite3_column_int64(st, width) : 0);
  }
  if (rc != SQLITE_DONE) {
    rc = sqlite3_extended_errcode(db);
    releaseRows();
    // The statement's error stays the connection's for the caller.
    sqlite3_reset(st);
    sqlite3_finalize(st);
    return rc;
  }
  sqlite3_finalize(st);
  open_ = true;
  pos_ = 0;
  onRow_ = false;
  changesAtOpen_ = sqlite3_total_changes64(db);
  return SQLITE_OK;
}

void Cursor::close() {
  open_ = false;
  onRow_ = false;
  releaseRows();
  rowids_.shrink_to_fit();
  sqlite3_finalize(reread_);
  reread_ = nullptr;
}

int Cursor::reread(sqlite3* db, bool& found) {
  if (!reread_) {
    const std::string sql = "SELECT * FROM (" + sql_ + ") WHERE \"_rid\" = ?" + std::to_string(params_.size() + 1);
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &reread_, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (size_t i = 0; i < params_.size(); ++i) params_[i].bind(reread_, static_cast<int>(i + 1));
  }
  sqlite3_bind_int64(reread_, static_cast<int>(params_.size() + 1), rowids_[static_cast<size_t>(pos_ - 1)]);
  const int rc = sqlite3_step(reread_);
  found = rc == SQLITE_ROW;
  if (found) {
    Value* row = rowAt(pos_);
    for (size_t i = 0; i < columns_.size(); ++i) row[i] = Value::fromColumn(reread_, static_cast<int>(i));
  } else if (rc != SQLITE_DONE) {
    const int code = sqlite3_extended_errcode(db);
    sqlite3_reset(reread_);
    return code;
  }
  sqlite3_reset(reread_);
  return SQLITE_OK;
}

int Cursor::fetch(sqlite3* db, const std::string& direction, int64_t n, int32_t& status) {
  const int64_t rows = count();
  int64_t target = pos_ + 1;
  int64_t step = 1;  // the way a DYNAMIC cursor passes over deleted rows
  if (direction == "PRIOR") {
    target = pos_ - 1;
    step = -1;
  } else if (direction == "FIRST") {
    target = 1;
  } else if (direction == "LAST") {
    target = rows;
    step = -1;
  } else if (direction == "ABSOLUTE") {
    // From the end when negative; 0 returns no row.
    target = n > 0 ? n : n < 0 ? rows + 1 + n : 0;
    if (n < 0) step = -1;
  } else if (direction == "RELATIVE") {
    target = pos_ + n;
    if (n < 0) step = -1;
  }
  onRow_ = false;
  const bool refresh = kind_ != Kind::Static && sqlite3_total_changes64(db) != changesAtOpen_;
  for (;;) {
    if (target < 1 || target > rows) {
      pos_ = target < 1 ? 0 : rows + 1;
      status = -1;
      return SQLITE_OK;
    }
    pos_ = target;
    if (!refresh) break;
    bool found = false;
    if (const int rc = reread(db, found); rc != SQLITE_OK) return rc;
    if (found) break;
    if (kind_ == Kind::Keyset) {
      status = -2;
      return SQLITE_OK;
    }
    target += step;
  }
  onRow_ = true;
  status = 0;
  return SQLITE_OK;
}

Value* Cursor::rowAt(int64_t pos) {
  const size_t index = static_cast<size_t>(pos - 1);
  return chunks_[index / chunkRows_].data() + (index % chunkRows_) * columns_.size();
}

const Value* Cursor::row() const { return onRow_ ? rowAt(pos_) : nullptr; }

std::optional<int64_t> Cursor::currentRowid() const {
  if (!onRow_) return std::nullopt;
  return rowids_[static_cast<size_t>(pos_ - 1)];
}

int32_t Cursor::status() const {
  if (!open_) return -1;
  return kind_ == Kind::Dynamic || !rowids_.empty() ? 1 : 0;
}

// The function outlives neither the set nor the connection: whichever goes first unlinks it.
struct CursorSet::Link {
  const CursorSet* set = nullptr;
};

namespace {

void cursorStatus(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* link = static_cast<std::shared_ptr<CursorSet::Link>*>(sqlite3_user_data(ctx));
  const auto* scope = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!scope || !name) return sqlite3_result_null(ctx);
  const CursorSet* set = (*link)->set;
  sqlite3_result_int(ctx, set ? set->status(scope, name) : -3);
}

}  // namespace

CursorSet::~CursorSet() {
  if (link_) link_->set = nullptr;
}

void CursorSet::attach(sqlite3* db) {
  if (!link_) {
    link_ = std::make_shared<Link>();
    link_->set = this;
  }
  auto* data = new std::shared_ptr<Link>(link_);
  sqlite3_create_function_v2(db, "tsql_cursor_status", 2, SQLITE_UTF8, data, cursorStatus, nullptr, nullptr,
                             [](void* p) { delete static_cast<std::shared_ptr<Link>*>(p); });
}

int32_t CursorSet::status(const std::string& scope, const std::string& name) const {
  const bool variable = sameName(scope, "variable");
  if (!variable && !sameName(scope, "local") && !sameName(scope, "global")) return -3;
  const Cursor* c = find(name, sameName(scope, "global"));
  // find falls back on a GLOBAL cursor; 'local' asks for a LOCAL one only.
  if (c && sameName(scope, "local") && c->global()) c = nullptr;
  if (!c) return variable ? -2 : -3;
  return c->status();
}

CursorSet::Scope::Scope(CursorSet& set, std::vector<Value>& frame) : set_(set), frame_(frame) {
  ++set_.depth_;
  if (frame_.size() > kFetchStatus) frame_[kFetchStatus] = set_.lastStatus_;
}

CursorSet::Scope::~Scope() {
  if (frame_.size() > kFetchStatus && !frame_[kFetchStatus].isNull()) set_.lastStatus_ = frame_[kFetchStatus];
  auto& e = set_.entries_;
  const int32_t depth = set_.depth_;
  e.erase(std::remove_if(e.begin(), e.end(), [depth](const Entry& x) { return x.depth == depth; }), e.end());
  --set_.depth_;
}

Cursor* CursorSet::find(const std::string& name, bool onlyGlobal) const {
  Cursor* global = nullptr;
  for (const Entry& e : entries_) {
    if (!sameName(e.cursor->name(), name)) continue;
    if (e.depth == depth_ && depth_ > 0 && !onlyGlobal) return e.cursor.get();
    if (e.depth == 0) global = e.cursor.get();
  }
  return global;
}

bool CursorSet::add(std::unique_ptr<Cursor> cursor) {
  const int32_t depth = cursor->global() ? 0 : depth_;
  for (const Entry& e : entries_)
    if (e.depth == depth && sameName(e.cursor->name(), cursor->name())) return false;
  cursor->setPool(&pool_);
  entries_.push_back(Entry{depth, std::move(cursor)});
  return true;
}

void CursorSet::remove(const Cursor* cursor) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [cursor](const Entry& e) { return e.cursor.get() == cursor; }),
                 entries_.end());
}

}  // namespace tirvane::tsql

// The file-database provider behind Connection: a SQLite file that speaks the
// desktop engine's dialect. Each text is read in one pass that shapes its
// statements; each shape is translated once and kept prepared; explicit
// transactions nest as savepoints; outside them every statement that returns
// without error is in the file.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ProviderSession.h"
#include "platform/jet/JetTranslator.h"
#include "platform/jet/StatementCache.h"
#include "tirvane/Connection.h"

namespace tirvane::jet {

// A file path as the engine takes it (drive path "C:\dir\f.mdb", UNC path
// "\\server\share\f.mdb" or a POSIX path) made an absolute POSIX path: the
// drive letter is dropped and backslashes become slashes.
std::string filePathOf(const std::string& path);

class JetSession final : public ProviderSession {
 public:
  JetSession() = default;
  ~JetSession() override;

  void open(const OpenRequest& request) override;
  void close() override;
  bool isOpen() const override { return db_ != nullptr; }
  std::vector<ResultData> execute(const std::string& text, int32_t commandTimeout) override;
  std::vector<ResultData> executeWithParameters(const std::string& text, const std::vector<Variant>& params,
                                                int32_t commandTimeout) override;
  std::vector<ResultData> callProcedure(const std::string& name, const std::vector<Variant>& args,
                                        int32_t commandTimeout) override;
  void beginTrans() override;
  void commitTrans() override;
  void rollbackTrans() override;
  ResultData openSchema(int32_t schema) override;
  void updateRow(ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes) override;
  std::optional<Variant> property(const std::string& upperName) const override;
  bool setProperty(const std::string& upperName, const Variant& value) override;

  // For the catalog and the engine object.
  sqlite3* handle() const;
  const std::string& dataSource() const { return dataSource_; }
  bool inTransaction() const { return depth_ > 0; }
  // Explicit transactions begun and not ended, the host's and the procedures' alike.
  int transactionDepth() const { return depth_; }
  // Ends every level at once, as a server's ROLLBACK does.
  void rollbackAll();
  // Statements stop with the timeout error once this time has passed.
  void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  // Runs a translated definition with its bookkeeping, as one step.
  void runDefinition(const TranslatedStatement& statement);
  // Whether a table has a column (letter case ignored).
  int32_t columnType(const std::string& table, const std::string& column);

 private:
  // A prepared statement found for a kept text, valid while the cache's generation lasts.
  struct KeptStatement {
    CachedStatement* statement = nullptr;
    uint64_t generation = 0;
  };
  // tokenized tells whether tokens_ holds the tokens of text already; kept,
  // when given, is the statement's prepared statement from an earlier run,
  // looked up by key and then remembered when no longer valid.
  ResultData runStatement(std::string_view text, const StatementShape& shape, const std::vector<Variant>& params,
                          bool& tokenized, KeptStatement* kept = nullptr);
  ResultData runPrepared(CachedStatement& cs, const StatementShape& shape, const std::vector<Variant>& params);
  ResultData runSelectInto(const TranslatedStatement& statement);
  void afterDefinition(const TranslatedStatement& statement);
  void forgetDefinitions();
  static int pastDeadline(void* session);
  static std::chrono::steady_clock::time_point coarseNow();

  sqlite3* db_ = nullptr;
  std::string dataSource_;
  std::map<std::string, Variant> properties_;  // upper-cased names
  int depth_ = 0;                              // explicit transactions begun
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  StatementCache cache_;
  // Upper-cased table name to its upper-cased column names and type codes.
  std::unordered_map<std::string, std::vector<std::pair<std::string, int32_t>>> columnsOfTable_;
  // A text shaped, its statements' keys before the kinds of ? values, and
  // their prepared statements once run.
  struct KeptText {
    std::string text;
    ShapedText shaped;
    std::vector<size_t> keyLengths;
    std::vector<KeptStatement> prepared;
  };
  KeptText& keptText(const std::string& text);
  std::unordered_map<std::string, std::unique_ptr<KeptText>> kept_;
  KeptText scratch_;        // storage reused for texts that are not kept
  TokenizeResult tokens_;   // of the text running, read only when a statement must be translated
};

// The provider of an open file-database connection; raises 3251 for another provider.
JetSession& jetSessionOf(const ConnectionPtr& connection);

}  // namespace tirvane::jet

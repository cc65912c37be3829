// The provider for servers reached through unixODBC: data sources by name
// ("DSN=...;DATABASE=...") and SQL Server ("Provider=SQLOLEDB..." strings
// given to the FreeTDS driver). Results are read into memory whole; an edited
// row is written back by its table's primary key. A communication failure
// marks the session as no longer open, so that the connection manager opens a
// new one.
#pragma once

#include <sql.h>

#include <functional>
#include <set>
#include <string>

#include "platform/ProviderSession.h"
#include "platform/odbc/OdbcResultReader.h"

namespace tirvane::odbc {

class OdbcSession : public ProviderSession {
 public:
  enum class Flavor { Odbc, SqlServer };

  explicit OdbcSession(Flavor flavor) : flavor_(flavor) {}
  ~OdbcSession() override;
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  void open(const OpenRequest& request) override;
  void close() override;
  bool isOpen() const override { return connected_ && !lost_; }

  std::vector<ResultData> execute(const std::string& text, int32_t commandTimeout) override;
  // The values go to the text's ? markers, bound by ODBC.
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
  void setCommandTimeout(int32_t seconds) override { commandTimeout_ = seconds; }

 private:
  // Raises the error of the failed call; notes a lost connection first.
  [[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what);
  // Every result of a statement with its positional parameters (owner names
  // them in errors: "procedure 'name'").
  std::vector<ResultData> run(const std::string& sql, const std::vector<Variant>& parameters, const std::string& owner,
                              int32_t commandTimeout, const std::string& what);
  // The result of a catalog function called on a new statement.
  ResultData catalog(const std::function<SQLRETURN(SQLHSTMT)>& call, const std::string& what);
  std::vector<std::string> primaryKey(const std::string& table);
  std::string identifierQuote();
  OdbcResultReader readerFor(SQLHSTMT statement);
  void checkConnection(SQLRETURN rc, const std::string& what);
  void requireOpen() const;
  void endTransaction(SQLSMALLINT completion);
  void release() noexcept;
  const char* errorSource() const;

  Flavor flavor_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool lost_ = false;
  bool inTransaction_ = false;
  int32_t commandTimeout_ = 30;
  std::string dataSource_;
  std::string catalog_;
  std::string user_;
  // The sockets the driver opened for this connection, which the watchdog of a call may shut down.
  std::set<int> sockets_;
};

}  // namespace tirvane::odbc

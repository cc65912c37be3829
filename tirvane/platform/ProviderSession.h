// The interface every provider implements behind Connection: open, run
// statements and procedures with every result set fetched, transactions,
// schema rowsets and writing a row back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tirvane/Recordset.h"
#include "tirvane/Variant.h"

namespace tirvane {

struct OpenRequest {
  std::string connectionString;
  std::string user;
  std::string password;
  int32_t connectionTimeout = 15;
  int32_t commandTimeout = 30;
  int32_t mode = 0;
  // Provider properties set before the open, names upper-cased.
  const std::map<std::string, Variant>* properties = nullptr;
};

class ProviderSession {
 public:
  virtual ~ProviderSession() = default;

  virtual void open(const OpenRequest& request) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  // Every result set of the text, in order. A statement that returns no rows
  // gives a result without fields carrying its affected-row count.
  virtual std::vector<ResultData> execute(const std::string& text, int32_t commandTimeout) = 0;
  // The same with values for the text's ? markers, in order. A provider that
  // cannot bind them refuses any (0x80070057).
  virtual std::vector<ResultData> executeWithParameters(const std::string& text, const std::vector<Variant>& params,
                                                        int32_t commandTimeout);
  virtual std::vector<ResultData> callProcedure(const std::string& name, const std::vector<Variant>& args,
                                                int32_t commandTimeout) = 0;

  virtual void beginTrans() = 0;
  virtual void commitTrans() = 0;
  virtual void rollbackTrans() = 0;

  // adSchemaTables (20) or adSchemaViews (23) with at least TABLE_NAME and TABLE_TYPE.
  virtual ResultData openSchema(int32_t schema) = 0;

  // Writes changes (field index, new value) of one row of data back; updates data.
  virtual void updateRow(ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes) = 0;

  // Provider properties after the open ("Data Source", ...); nullopt when unknown.
  virtual std::optional<Variant> property(const std::string& upperName) const { return std::nullopt; }
  // Returns true when the provider took the property.
  virtual bool setProperty(const std::string& upperName, const Variant& value) { return false; }
  virtual void setCommandTimeout(int32_t seconds) {}
};

// Providers register themselves by kind: "jet", "odbc", "sqlserver".
using SessionFactory = std::function<std::unique_ptr<ProviderSession>()>;
bool registerProvider(const std::string& kind, SessionFactory factory);
std::unique_ptr<ProviderSession> createSession(const std::string& kind);
// The factory registered for a kind (empty when none), so that one can be put back.
SessionFactory registeredProvider(const std::string& kind);

}  // namespace tirvane

// A command on a connection: a statement text, or a stored procedure called
// with its arguments as positional parameters.
#pragma once

#include <cstdint>
#include <string>

#include "tirvane/Connection.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Recordset.h"
#include "tirvane/Variant.h"

namespace tirvane {

class Command {
 public:
  ConnectionPtr ActiveConnection() const { return connection_; }
  void setActiveConnection(ConnectionPtr c) { connection_ = std::move(c); }
  int32_t CommandType() const { return commandType_; }
  void setCommandType(int32_t v) { commandType_ = v; }
  const std::string& CommandText() const { return commandText_; }
  void setCommandText(const std::string& v) { commandText_ = v; }
  int32_t CommandTimeout() const { return commandTimeout_; }
  void setCommandTimeout(int32_t v) { commandTimeout_ = v; }

  // Parameters: Missing for none, one value, or an array of values (one per
  // procedure parameter, in order). Returns the first result set.
  RecordsetPtr Execute(int64_t* recordsAffected = nullptr, const Variant& parameters = Variant::missing(),
                       int32_t options = -1);

 private:
  ConnectionPtr connection_;
  int32_t commandType_ = adCmdText;
  std::string commandText_;
  int32_t commandTimeout_ = 30;
};

}  // namespace tirvane

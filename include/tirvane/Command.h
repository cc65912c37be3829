// A command on a connection: a statement text whose ? markers take the
// parameters' values, or a stored procedure called with them as its
// positional arguments.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <string>

#include "tirvane/Connection.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Parameters.h"
#include "tirvane/Recordset.h"
#include "tirvane/Variant.h"

namespace tirvane {

class TIRVANE_API Command {
 public:
  ConnectionPtr ActiveConnection() const { return connection_; }
  void setActiveConnection(ConnectionPtr c) { connection_ = std::move(c); }
  int32_t CommandType() const { return commandType_; }
  void setCommandType(int32_t v) { commandType_ = v; }
  const std::string& CommandText() const { return commandText_; }
  void setCommandText(const std::string& v) { commandText_ = v; }
  int32_t CommandTimeout() const { return commandTimeout_; }
  void setCommandTimeout(int32_t v) { commandTimeout_ = v; }

  tirvane::Parameters& Parameters() { return parameters_; }
  // A parameter to Append to Parameters.
  static Parameter CreateParameter(const std::string& name, int32_t type = adVariant,
                                   const Variant& value = Variant::null()) {
    return Parameter{name, type, value};
  }

  // Parameters: one value, or an array of values (one per ? marker or
  // procedure parameter, in order); Missing takes the values of Parameters().
  // Returns the first result set.
  RecordsetPtr Execute(int64_t* recordsAffected = nullptr, const Variant& parameters = Variant::missing(),
                       int32_t options = -1);

 private:
  ConnectionPtr connection_;
  int32_t commandType_ = adCmdText;
  std::string commandText_;
  int32_t commandTimeout_ = 30;
  tirvane::Parameters parameters_;
};

}  // namespace tirvane

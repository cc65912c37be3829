// The parameters of a command: one value for each ? marker of a statement
// text (in order), or for each argument of a stored procedure. Values are
// bound as values, never written into the statement text.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tirvane/DataTypes.h"
#include "tirvane/Variant.h"

namespace tirvane {

struct Parameter {
  std::string Name;
  int32_t Type = adVariant;  // a data-type code; the value is bound as it is
  Variant Value;
  // adParamInput; adParamOutput and adParamInputOutput get the procedure's
  // OUTPUT value after the call, adParamReturnValue its RETURN value.
  int32_t Direction = adParamInput;
};

class TIRVANE_API Parameters {
 public:
  void Append(Parameter p) { items_.push_back(std::move(p)); }
  long Count() const { return static_cast<long>(items_.size()); }
  // 0-based or by name (letter case ignored); raises 3265 when absent.
  Parameter& Item(long index);
  const Parameter& Item(long index) const { return const_cast<Parameters*>(this)->Item(index); }
  Parameter& Item(const std::string& name);
  Parameter& operator()(long index) { return Item(index); }
  Parameter& operator()(const std::string& name) { return Item(name); }
  void Delete(long index);
  void Clear() { items_.clear(); }
  // The values in order.
  std::vector<Variant> values() const;

 private:
  std::vector<Parameter> items_;
};

}  // namespace tirvane

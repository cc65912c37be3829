// ValueConversion: Python values to the library's variants (with the data
// type a parameter is declared with) and the values of result columns back
// to Python: datetime, Decimal for money and decimal, bool, int, float, str,
// bytes, None for Null.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "tirvane/Variant.h"

namespace tirvane::python {

struct BoundValue {
  Variant value;
  int32_t type;  // a data-type code (adVariant: the value's own)
};

// Raises TypeError for a kind of value no parameter can take.
BoundValue toVariant(pybind11::handle value);
// fieldType: the column's data-type code, which tells a bit from an int and a decimal from a float.
pybind11::object toPython(const Variant& value, int32_t fieldType);

}  // namespace tirvane::python

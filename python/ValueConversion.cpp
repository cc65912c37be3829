// Python values to variants and back. Dates cross as the classic serial date
// (days since 30 Dec 1899, the fraction the time of day), to the millisecond.
#include "ValueConversion.h"

#include <cmath>
#include <limits>
#include <string>

#include "tirvane/DataTypes.h"

namespace py = pybind11;

namespace tirvane::python {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

struct PythonTypes {
  py::object datetime, date, time, decimal;
};

const PythonTypes& types() {
  // Kept for the life of the interpreter (never released at exit, when Python is gone).
  static const PythonTypes* t = [] {
    py::module_ dt = py::module_::import("datetime");
    return new PythonTypes{dt.attr("datetime"), dt.attr("date"), dt.attr("time"),
                           py::module_::import("decimal").attr("Decimal")};
  }();
  return *t;
}

Date serialOf(int year, int month, int day, int64_t msOfDay) {
  const std::optional<Date> d = vartext::makeDate(year, month, day);
  if (!d) throw py::value_error("the date cannot be stored");
  // Before 30 Dec 1899 the day counts down while the time still counts up.
  const double time = static_cast<double>(msOfDay) / kMsPerDay;
  return Date{d->serial < 0 ? d->serial - time : d->serial + time};
}

int64_t msOfTime(py::handle t) {
  return ((t.attr("hour").cast<int64_t>() * 60 + t.attr("minute").cast<int64_t>()) * 60 +
          t.attr("second").cast<int64_t>()) * 1000 + t.attr("microsecond").cast<int64_t>() / 1000;
}

py::object pythonDate(Date d) {
  const double day = std::trunc(d.serial);
  int64_t ms = std::llround(std::fabs(d.serial - day) * kMsPerDay);
  double wholeDay = day;
  if (ms >= kMsPerDay) {  // rounded up to midnight
    ms -= kMsPerDay;
    wholeDay += d.serial < 0 ? -1 : 1;
  }
  const vartext::DateParts p = vartext::splitDate(Date{wholeDay});
  return types().datetime(p.year, p.month, p.day, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 * 1000);
}

}  // namespace

BoundValue toVariant(py::handle v) {
  const PythonTypes& t = types();
  if (v.is_none()) return {Variant::null(), adVariant};
  if (py::isinstance<py::bool_>(v)) return {Variant(v.cast<bool>()), adBoolean};
  if (py::isinstance<py::int_>(v)) {
    // Beyond 64 bits a whole number goes as a decimal.
    const py::int_ i = py::reinterpret_borrow<py::int_>(v);
    if (i < py::int_(std::numeric_limits<int64_t>::min()) || i > py::int_(std::numeric_limits<int64_t>::max()))
      return {Variant(py::str(v).cast<std::string>()), adDecimal};
    const int64_t n = v.cast<int64_t>();
    if (n >= INT32_MIN && n <= INT32_MAX) return {Variant(static_cast<int32_t>(n)), adInteger};
    return {Variant(n), adBigInt};
  }
  if (py::isinstance<py::float_>(v)) return {Variant(v.cast<double>()), adDouble};
  if (py::isinstance<py::str>(v)) return {Variant(v.cast<std::string>()), adVarWChar};
  if (py::isinstance<py::bytes>(v) || py::isinstance<py::bytearray>(v) || py::isinstance<py::memoryview>(v)) {
    PyObject* raw = PyBytes_FromObject(v.ptr());
    if (!raw) throw py::error_already_set();
    return {Variant(py::reinterpret_steal<py::bytes>(raw).cast<std::string>()), adVarBinary};
  }
  if (py::isinstance(v, t.decimal)) {
    if (!v.attr("is_finite")().cast<bool>()) throw py::value_error("a decimal parameter must be finite");
    return {Variant(py::str(py::str("{:f}").attr("format")(v)).cast<std::string>()), adDecimal};
  }
  if (py::isinstance(v, t.datetime)) {
    if (!v.attr("utcoffset")().is_none()) throw py::type_error("a datetime parameter must be naive (no tzinfo)");
    return {Variant(serialOf(v.attr("year").cast<int>(), v.attr("month").cast<int>(), v.attr("day").cast<int>(),
                             msOfTime(v))),
            adDBTimeStamp};
  }
  if (py::isinstance(v, t.date))
    return {Variant(serialOf(v.attr("year").cast<int>(), v.attr("month").cast<int>(), v.attr("day").cast<int>(), 0)),
            adDBDate};
  if (py::isinstance(v, t.time))
    return {Variant(Date{static_cast<double>(msOfTime(v)) / kMsPerDay}), adDBTime};
  throw py::type_error("a parameter of type " + py::str(py::type::of(v).attr("__name__")).cast<std::string>() +
                       " is not supported");
}

py::object toPython(const Variant& v, int32_t fieldType) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return py::none();
    case VarType::Boolean: return py::bool_(v.toBool());
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
      if (fieldType == adBoolean) return py::bool_(v.toLongLong() != 0);
      if (fieldType == adNumeric || fieldType == adDecimal || fieldType == adCurrency)
        return types().decimal(py::int_(v.toLongLong()));
      return py::int_(v.toLongLong());
    case VarType::Double:
      if (fieldType == adNumeric || fieldType == adDecimal || fieldType == adCurrency)
        return types().decimal(py::str(vartext::formatDouble(v.toDouble())));
      return py::float_(v.toDouble());
    case VarType::Currency:
      return types().decimal(py::int_(v.toCurrency().scaled)).attr("scaleb")(-4);
    case VarType::Date: return pythonDate(v.toDate());
    case VarType::String:
      if (fieldType == adBinary || fieldType == adVarBinary || fieldType == adLongVarBinary) return py::bytes(*v.stringPtr());
      if (fieldType == adNumeric || fieldType == adDecimal || fieldType == adCurrency) {
        if (v.readsAsNumber()) return types().decimal(py::str(*v.stringPtr()));
      }
      return py::reinterpret_steal<py::object>(
          PyUnicode_DecodeUTF8(v.stringPtr()->data(), static_cast<Py_ssize_t>(v.stringPtr()->size()), "replace"));
    case VarType::Array: {
      py::list items;
      for (const Variant& item : v.arrayPtr()->items) items.append(toPython(item, adVariant));
      return items;
    }
  }
  return py::none();
}

}  // namespace tirvane::python

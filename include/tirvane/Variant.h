// The variant value that crosses every interface of the library: Empty, Null,
// Missing (an omitted optional argument), Boolean, integers, Double, Currency,
// Date, String and arrays, with the classic text form and the "reads as a
// number" / "reads as a date" rules of the invariant (US English) locale.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tirvane {

class Variant;

enum class VarType {
  Empty,
  Null,
  Missing,
  Boolean,
  Integer,   // 16-bit
  Long,      // 32-bit
  LongLong,  // 64-bit
  Double,
  Currency,
  Date,
  String,
  Array,
};

// Fixed-point money with four decimals, stored scaled by 10,000.
struct Currency {
  int64_t scaled = 0;
  bool operator==(const Currency&) const = default;
};

// A point in time as the classic serial date: days since 30 Dec 1899, the
// fraction being the time of day.
struct Date {
  double serial = 0;
  bool operator==(const Date&) const = default;
};

struct VariantArray {
  int32_t lowerBound = 0;
  std::vector<Variant> items;
};

class TIRVANE_API Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool v) : v_(v) {}
  Variant(int16_t v) : v_(v) {}
  Variant(int32_t v) : v_(v) {}
  Variant(int64_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(Currency v) : v_(v) {}
  Variant(Date v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(std::string_view v) : v_(std::string(v)) {}
  Variant(VariantArray v) : v_(std::make_shared<VariantArray>(std::move(v))) {}

  static Variant null() { Variant v; v.v_ = NullTag{}; return v; }
  static Variant missing() { Variant v; v.v_ = MissingTag{}; return v; }
  static Variant array(std::vector<Variant> items, int32_t lowerBound = 0);

  VarType type() const { return static_cast<VarType>(v_.index()); }
  bool isEmpty() const { return type() == VarType::Empty; }
  bool isNull() const { return type() == VarType::Null; }
  bool isMissing() const { return type() == VarType::Missing; }
  bool isArray() const { return type() == VarType::Array; }
  bool isString() const { return type() == VarType::String; }
  bool isNumeric() const;  // holds a number (Boolean counts as one)

  // Conversions with the classic rules. Null raises 94; text that does not
  // read as the wanted type raises 13; an integer out of range raises 6.
  std::string toString() const;
  double toDouble() const;
  int32_t toLong() const;
  int64_t toLongLong() const;
  bool toBool() const;
  Date toDate() const;
  Currency toCurrency() const;

  // The text form, with Null and Empty as the empty text.
  std::string text() const;

  const std::string* stringPtr() const { return std::get_if<std::string>(&v_); }
  const VariantArray* arrayPtr() const;

  // "Reads as a number" / "reads as a date": the rules of IsNumeric and IsDate.
  bool readsAsNumber() const;
  bool readsAsDate() const;

  // Values of the same kind compare by value; numbers across kinds compare numerically.
  bool operator==(const Variant& other) const;

 private:
  struct NullTag { bool operator==(const NullTag&) const = default; };
  struct MissingTag { bool operator==(const MissingTag&) const = default; };
  struct EmptyTag { bool operator==(const EmptyTag&) const = default; };
  std::variant<EmptyTag, NullTag, MissingTag, bool, int16_t, int32_t, int64_t, double, Currency, Date,
               std::string, std::shared_ptr<VariantArray>>
      v_;
};

// Text rules shared by the variant and the SQL engines.
namespace vartext {
// A plain decimal number with optional blanks around it, sign and point.
TIRVANE_API std::optional<double> parseNumber(std::string_view text);
// A date (and optional time) in the forms the invariant locale reads:
// 12 Mar 2003, 31-JAN-2004, 31-01-2004, 2004-01-31, 3/12/2003 (month first),
// March 12, 2003, with an optional time 14:05[:09] [AM|PM]; or a time alone.
TIRVANE_API std::optional<Date> parseDate(std::string_view text);
// Serial date from calendar parts; nullopt for an impossible date.
TIRVANE_API std::optional<Date> makeDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
struct DateParts { int year, month, day, hour, minute, second, weekday; };  // weekday 1 = Sunday
TIRVANE_API DateParts splitDate(Date d);
// "3/12/2003", "2:05:09 PM", or both, as the invariant locale writes a date.
TIRVANE_API std::string formatDate(Date d);
// "2003-03-12 14:05:09" (time always present), the stored form in database files.
TIRVANE_API std::string formatIsoDate(Date d);
// The classic text of a double: up to 15 significant digits, "1E+20" beyond.
TIRVANE_API std::string formatDouble(double v);
TIRVANE_API std::string formatCurrency(Currency c);
}  // namespace vartext

}  // namespace tirvane

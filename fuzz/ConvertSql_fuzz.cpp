// Feeds arbitrary bytes to ConvertSql: it must return a text or raise one of
// its documented errors (5 invalid text, 9 subscript, 457 a variable declared
// twice), and never leak the markers it puts into the text while it works.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sqlconvert/Conversion_Source.h"
#include "tirvane/Error.h"

namespace cs = tirvane::Conversion_Source;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cs::SharedVariables = std::make_shared<tirvane::Dictionary<tirvane::Variant>>();
  cs::PendingIdentityTable.clear();
  cs::PendingIdentityColumn.clear();
  try {
    const std::string converted = cs::ConvertSql(text);
    const bool markedInput = text.find_first_of("\x01\x02") != std::string::npos;
    if (!markedInput && converted.find_first_of("\x01\x02") != std::string::npos) __builtin_trap();
  } catch (const tirvane::Error& e) {
    const int32_t n = e.number();
    if (n != tirvane::errnum::kInvalidCall && n != tirvane::errnum::kSubscriptOutOfRange &&
        n != tirvane::errnum::kKeyAlreadyExists)
      __builtin_trap();
  }
  cs::SharedVariables.reset();
  return 0;
}

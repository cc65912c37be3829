// The library's exception type and its message form.
#include "tirvane/Error.h"

#include <fmt/format.h>

namespace tirvane {

Error::Error(int32_t number, std::string source, std::string description, std::string helpFile,
             int32_t helpContext)
    : number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      helpFile_(std::move(helpFile)),
      helpContext_(helpContext) {
  what_ = fmt::format("{} (error {}, {})", description_, formatErrorNumber(number_), source_);
}

void raiseError(int32_t number, const std::string& description) {
  throw Error(number, kLibraryTitle, description);
}

std::string formatErrorNumber(int32_t number) {
  if (number >= 0 && number < 0x10000) return std::to_string(number);
  return fmt::format("0x{:08X}", static_cast<uint32_t>(number));
}

}  // namespace tirvane

// A failure that waiting cannot mend: a missing or unreadable database file,
// an unknown data source, a refused login. It keeps the number a host expects
// (often 0x80004005), and the library's retries pass it on at once.
#pragma once

#include <string>

#include "tirvane/Error.h"

namespace tirvane {

class PermanentError : public Error {
 public:
  explicit PermanentError(const Error& error) : Error(error) {}
};

inline bool isPermanent(const Error& e) { return dynamic_cast<const PermanentError*>(&e) != nullptr; }

// Raises an error of the library itself (source "tirvane") that no retry repeats.
[[noreturn]] inline void raisePermanentError(int32_t number, const std::string& description) {
  throw PermanentError(Error(number, kLibraryTitle, description));
}

}  // namespace tirvane

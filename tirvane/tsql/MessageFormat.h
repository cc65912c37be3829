// RAISERROR's message text: the printf-style substitution of its arguments
// (%d %i %u %o %x %X %s with flags, width, precision and * forms), with the
// server's errors for a bad format or an argument of the wrong type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tsql/Value.h"

namespace tirvane::tsql {

// The message with the arguments substituted; raises 2786 or 2787.
std::string formatMessage(std::string_view format, const std::vector<Value>& args);

}  // namespace tirvane::tsql

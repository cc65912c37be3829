// Which back end the connection manager opened.
#pragma once

#include <cstdint>

namespace tirvane {

enum eRunningMode : int32_t {
  eRM_ODBC = 0,
  eRM_SQL = 1,
  eRM_ACCESS = 2,
};

}  // namespace tirvane

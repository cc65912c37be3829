// View conversion for hosts: the converter's chain on the view text made one line.
#include "tirvane/cSQL_Convert.h"

#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"

namespace tirvane {

std::string cSQL_Convert::ConvertView(const std::string& sViewSQL) {
  return std::string(SqlText::TrimBlanks(Conversion_Source::ConvertSingleLine(sViewSQL)));
}

}  // namespace tirvane

// Appends trace lines to a plain-text log file: message, TAB, local date and
// time, TAB, seconds since midnight, CR LF. The file is opened and closed for
// every line; a line that cannot be written is lost and the call still succeeds.
#pragma once

#include <string>

namespace tirvane {

class cLog {
 public:
  const std::string& sLogFile() const { return logFile_; }
  void setsLogFile(const std::string& path) { logFile_ = path; }
  void AddToLog(const std::string& sData) noexcept;

 private:
  std::string logFile_;
};

}  // namespace tirvane

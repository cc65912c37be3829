// Appends trace lines to a plain-text log file: message, TAB, local date and
// time, TAB, seconds since midnight, CR LF. The file is opened and closed for
// every line; a line that cannot be written is lost and the call still succeeds.
#pragma once

#include <ctime>
#include <string>

namespace tirvane {

class cLog {
 public:
  const std::string& sLogFile() const { return logFile_; }
  void setsLogFile(const std::string& path) { logFile_ = path; }
  void AddToLog(const std::string& sData) noexcept;

  // The line AddToLog writes for a message, from a local time and the seconds
  // since midnight (both taken from the clock by AddToLog).
  static std::string FormatLine(const std::string& sData, const std::tm& localTime, float secondsSinceMidnight);

 private:
  std::string logFile_;
};

}  // namespace tirvane

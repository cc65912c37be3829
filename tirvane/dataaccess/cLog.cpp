// The log writer: one line per call, the file opened for appending and closed
// again each time, every failure swallowed.
#include "dataaccess/cLog.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace tirvane {

namespace {

// Month names are always the English ones, whatever the process locale.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A single-precision value in its shortest general form: at most seven
// significant digits, no trailing zeros, a point as decimal separator.
std::string formatSingle(float value) {
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  const double v = static_cast<double>(value);
  const double magnitude = std::fabs(v);
  int integerDigits = magnitude < 1.0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  const int decimals = integerDigits >= 7 ? 0 : 7 - integerDigits;
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  std::string text(buffer);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

float secondsSinceMidnight() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t seconds = tv.tv_sec;
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const double whole = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec;
  return static_cast<float>(whole + tv.tv_usec / 1e6);
}

}  // namespace

std::string cLog::FormatLine(const std::string& sData, const std::tm& t, float seconds) {
  const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d %s %04d %02d:%02d:%02d", t.tm_mday, kMonths[month], t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string line;
  line.reserve(sData.size() + 48);
  line += sData;
  line += '\t';
  line += stamp;
  line += '\t';
  line += formatSingle(seconds);
  line += "\r\n";
  return line;
}

void cLog::AddToLog(const std::string& sData) noexcept {
  if (logFile_.empty()) return;
  try {
    const std::string line = FormatLine(sData, localNow(), secondsSinceMidnight());
    const int fd = ::open(logFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // Tracing never disturbs the caller: the line is lost.
  }
}

}  // namespace tirvane

// The shared generator, back-off wait and empty-result test.
#include "dataaccess/Utilities.h"

#include <sys/time.h>

#include <ctime>
#include <limits>
#include <random>

#include "dataaccess/clsTimer.h"

namespace tirvane {

namespace {
std::mt19937_64& generator() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}
}  // namespace

void Randomize() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t seconds = tv.tv_sec;
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const uint64_t micros =
      (static_cast<uint64_t>(parts.tm_hour) * 3600 + parts.tm_min * 60 + parts.tm_sec) * 1000000ULL + tv.tv_usec;
  generator().seed(micros);
}

// 53 random bits scaled into [0, 1): never 1, unlike a rounded distribution.
double Rnd() { return static_cast<double>(generator()() >> 11) * 0x1.0p-53; }

void BackOffWait(int16_t n) {
  const int64_t base = static_cast<int64_t>(Rnd() * 2000) + 1000;
  int64_t milliseconds = base * n * n;
  if (milliseconds > std::numeric_limits<int32_t>::max()) milliseconds = std::numeric_limits<int32_t>::max();
  double seconds = static_cast<double>(milliseconds) / 1000.0;
  clsTimer timer;
  timer.Wait(seconds);
}

bool IsEmptyRecordset(const RecordsetPtr& rs) {
  if (!rs) return true;
  if (rs->State() == adStateClosed) return true;
  return rs->BOF() && rs->EndOfFile();
}

}  // namespace tirvane

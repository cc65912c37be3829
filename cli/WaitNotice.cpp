// A clock that announces waits.
#include "WaitNotice.h"

#include <thread>

namespace tirvane::cli {

namespace {
// A sleep starting this long after the last one ended begins a new wait.
constexpr auto kNewWaitGap = std::chrono::seconds(2);
}  // namespace

std::chrono::steady_clock::time_point WaitNotice::now() { return std::chrono::steady_clock::now(); }

void WaitNotice::sleepFor(std::chrono::nanoseconds duration) {
  const auto start = now();
  if (!slept_ || start - lastSleepEnd_ > kNewWaitGap) {
    out_ << "tirvane: the database call failed for now; waiting to retry it...\n";
    out_.flush();
  }
  slept_ = true;
  std::this_thread::sleep_for(duration);
  lastSleepEnd_ = now();
}

}  // namespace tirvane::cli

// The tool's clock for the library: it sleeps as the real one does, and says
// on standard error, in one line, when a wait begins (the library waits before
// it retries a busy or failing database), so that a pause is not taken for a hang.
#pragma once

#include <chrono>
#include <ostream>

#include "tirvane/HostHooks.h"

namespace tirvane::cli {

class WaitNotice final : public Clock {
 public:
  explicit WaitNotice(std::ostream& out) : out_(out) {}
  std::chrono::steady_clock::time_point now() override;
  void sleepFor(std::chrono::nanoseconds duration) override;

 private:
  std::ostream& out_;
  // End of the last sleep; a sleep that follows it closely continues the same wait.
  std::chrono::steady_clock::time_point lastSleepEnd_{};
  bool slept_ = false;
};

}  // namespace tirvane::cli

// clsTimer: reads the clock once for the deadline, then sleeps a slice, pumps
// and reads the clock again until the deadline has passed.
#include "dataaccess/clsTimer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "tirvane/Error.h"
#include "tirvane/HostHooks.h"

namespace tirvane {

namespace {
// About eleven days: longer waits are cut to this so that the deadline cannot overflow.
constexpr double kLongestWaitSeconds = 1e6;
}  // namespace

void clsTimer::Wait(double& lNumberOfSeconds) noexcept {
  try {
    const double seconds = lNumberOfSeconds;
    if (!std::isfinite(seconds) || seconds <= 0) return;
    const auto duration = std::chrono::nanoseconds(
        std::llround(std::min(seconds, kLongestWaitSeconds) * 1e9));
    Clock& clock = host::clock();
    auto now = clock.now();
    const auto deadline = now + duration;
    while (now < deadline) {
      const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
      clock.sleepFor(std::min<std::chrono::nanoseconds>(rest, kSlice));
      host::pumpMessages();
      now = clock.now();
    }
  } catch (const Error& e) {
    try {
      host::messageBox(std::to_string(e.number()) + " " + e.description() + "\r\n" + e.source(), kLibraryTitle,
                       kMsgBoxOkOnly);
    } catch (...) {
    }
  } catch (const std::exception& e) {
    try {
      host::messageBox(std::to_string(errnum::kUnspecified) + " " + e.what() + "\r\n" + kLibraryTitle,
                       kLibraryTitle, kMsgBoxOkOnly);
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace tirvane

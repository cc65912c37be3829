// The message-pumping wait behind every retry: sleeps on the host's monotonic
// clock in short slices and lets the host process its messages between them,
// so that its user interface stays responsive (and it may call in again).
#pragma once

#include <chrono>

namespace tirvane {

class clsTimer {
 public:
  // Longest single sleep between two calls of the host's message pump.
  static constexpr std::chrono::milliseconds kSlice{20};

  // Waits lNumberOfSeconds; a negative or non-finite duration returns at once.
  // Never raises: a failure shows a message box and ends the wait.
  void Wait(double& lNumberOfSeconds) noexcept;
};

}  // namespace tirvane

// What the host lends the library: its message pump (called while the library
// waits and before every interpreted line), its message box, and for tests a
// replacement of the clock. Defaults: no pump, messages on standard error,
// real monotonic time. Set these on the thread that uses the library.
#pragma once

#include "tirvane/Export.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tirvane {

// Monotonic time and sleeping; tests replace it to run multi-second waits instantly.
class TIRVANE_API Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
};

// Message box styles used by the library (the classic flag values).
inline constexpr int kMsgBoxOkOnly = 0;
inline constexpr int kMsgBoxInformation = 64;

using MessagePump = std::function<void()>;
using MessageBox = std::function<void(const std::string& text, const std::string& title, int style)>;

namespace host {
TIRVANE_API void setMessagePump(MessagePump pump);  // empty function: no pump
TIRVANE_API void setMessageBox(MessageBox box);     // empty function: standard error
TIRVANE_API void setClock(std::shared_ptr<Clock> clock);  // nullptr: real time

TIRVANE_API void pumpMessages();
TIRVANE_API void messageBox(const std::string& text, const std::string& title, int style);
TIRVANE_API Clock& clock();
}  // namespace host

}  // namespace tirvane

// The host's pump, message box and clock, with their defaults.
#include "tirvane/HostHooks.h"

#include <cstdio>
#include <thread>

namespace tirvane {

namespace {

class RealClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

struct Hooks {
  MessagePump pump;
  MessageBox box;
  std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

namespace host {

void setMessagePump(MessagePump pump) { hooks().pump = std::move(pump); }
void setMessageBox(MessageBox box) { hooks().box = std::move(box); }
void setClock(std::shared_ptr<Clock> c) { hooks().clock = c ? std::move(c) : std::make_shared<RealClock>(); }

void pumpMessages() {
  if (hooks().pump) hooks().pump();
}

void messageBox(const std::string& text, const std::string& title, int style) {
  if (hooks().box) {
    hooks().box(text, title, style);
    return;
  }
  std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
}

Clock& clock() { return *hooks().clock; }

}  // namespace host
}  // namespace tirvane

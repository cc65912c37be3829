// For the test suites of the data-access code: a manual clock that records
// the waits made on it, the host's pump and message box recorded, a provider
// put in place of a registered one for the length of a test, and environment
// variables and a registry file set for a scope.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/ProviderSession.h"
#include "tirvane/HostHooks.h"

namespace tirvane::testing {

// Time moves only when the library sleeps. A wait reads the clock, then
// sleeps and reads it again until it is due, so two reads in a row mark the
// end of one wait and the start of the next.
class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override {
    if (lastWasRead_ || waits_.empty()) waits_.emplace_back(0);
    lastWasRead_ = true;
    return now_;
  }
  void sleepFor(std::chrono::nanoseconds d) override {
    if (waits_.empty()) waits_.emplace_back(0);
    // Summed in whole nanoseconds: adding hundreds of slices as doubles drifts.
    waits_.back() += d;
    now_ += d;
    ++sleeps_;
    lastWasRead_ = false;
  }
  // Seconds slept by each wait, in order; waits that slept nothing are left out.
  std::vector<double> waits() const {
    std::vector<double> out;
    for (auto w : waits_)
      if (w.count() > 0) out.push_back(std::chrono::duration<double>(w).count());
    return out;
  }
  int sleeps() const { return sleeps_; }

 private:
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::chrono::nanoseconds> waits_;
  bool lastWasRead_ = false;
  int sleeps_ = 0;
};

struct ShownMessage {
  std::string text;
  std::string title;
  int style;
};

// Installs a fake clock, a counting pump and a recording message box; puts
// the defaults back when it goes.
class HostRecorder {
 public:
  HostRecorder() : clock(std::make_shared<FakeClock>()) {
    host::setClock(clock);
    host::setMessagePump([this] { ++pumps; });
    host::setMessageBox([this](const std::string& text, const std::string& title, int style) {
      messages.push_back({text, title, style});
    });
  }
  ~HostRecorder() {
    host::setClock(nullptr);
    host::setMessagePump(nullptr);
    host::setMessageBox(nullptr);
  }
  HostRecorder(const HostRecorder&) = delete;
  HostRecorder& operator=(const HostRecorder&) = delete;

  std::shared_ptr<FakeClock> clock;
  int pumps = 0;
  std::vector<ShownMessage> messages;
};

// Registers factory under kind for the object's life, then restores what was there.
class ProviderOverride {
 public:
  ProviderOverride(std::string kind, SessionFactory factory) : kind_(std::move(kind)), saved_(registeredProvider(kind_)) {
    registerProvider(kind_, std::move(factory));
  }
  ~ProviderOverride() {
    if (saved_) {
      registerProvider(kind_, saved_);
    } else {
      const std::string kind = kind_;
      registerProvider(kind_, [kind]() -> std::unique_ptr<ProviderSession> {
        return createSession(kind + " (removed)");
      });
    }
  }
  ProviderOverride(const ProviderOverride&) = delete;
  ProviderOverride& operator=(const ProviderOverride&) = delete;

 private:
  std::string kind_;
  SessionFactory saved_;
};

// Sets (or with nullopt removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A registry file of its own (TIRVANE_REGISTRY) for the life of the object,
// so that the machine's files play no part.
class IsolatedRegistry {
 public:
  explicit IsolatedRegistry(const std::string& content = "Windows Registry Editor Version 5.00\n")
      : env_("TIRVANE_REGISTRY", dir_.file("registry.reg")) {
    std::ofstream(dir_.file("registry.reg")) << content;
  }
  const testsupport::ScratchDir& dir() const { return dir_; }

 private:
  testsupport::ScratchDir dir_;
  ScopedEnv env_;
};

}  // namespace tirvane::testing

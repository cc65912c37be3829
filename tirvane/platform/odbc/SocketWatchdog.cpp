// The watchdog's thread and the list of the process's sockets.
#include "platform/odbc/SocketWatchdog.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace tirvane::odbc {

std::set<int> openSockets() {
  std::set<int> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long fd = std::strtol(name.c_str(), &end, 10);
    struct stat st {};
    if (end && *end == '\0' && ::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode))
      out.insert(static_cast<int>(fd));
  }
  return out;
}

SocketWatchdog::SocketWatchdog(const std::set<int>& sockets, int seconds) {
  if (seconds <= 0 || sockets.empty()) return;
  // A second past the server's own timeout, which ends the call with the connection kept.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds) + std::chrono::seconds(1);
  thread_ = std::thread([this, sockets, deadline] {
    std::unique_lock lock(mutex_);
    if (done_.wait_until(lock, deadline, [this] { return finished_; })) return;
    fired_ = true;
    for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
  });
}

SocketWatchdog::~SocketWatchdog() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SocketWatchdog::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

}  // namespace tirvane::odbc

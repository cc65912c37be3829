// Bounds a call on a connection whose server may stop answering: the server
// enforces a statement's timeout only while it runs, so a frozen server would
// hold the call forever. The watchdog shuts the connection's sockets down
// when the call outlives its time; the driver then fails the call at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace tirvane::odbc {

// The socket descriptors the process holds now (Linux: /proc/self/fd).
std::set<int> openSockets();

class SocketWatchdog {
 public:
  // Watches for seconds (no watch when seconds <= 0 or there are no sockets).
  SocketWatchdog(const std::set<int>& sockets, int seconds);
  ~SocketWatchdog();
  SocketWatchdog(const SocketWatchdog&) = delete;
  SocketWatchdog& operator=(const SocketWatchdog&) = delete;

  // True once the time ran out and the sockets were shut down.
  bool fired() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace tirvane::odbc

// Loopback endpoints for connection-failure tests: a port nobody listens on,
// and a server that accepts connections but never says a word, so that a
// client can only give up through its own timeout.
#pragma once

namespace tirvane::testsupport {

// A port on 127.0.0.1 with nothing listening right now.
int unusedLoopbackPort();

class SilentServer {
 public:
  SilentServer();  // raises std::runtime_error when it cannot listen
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tirvane::testsupport

// Port 0 lets the kernel choose; the silent server only listens, so clients
// complete the TCP handshake from the backlog and then wait for an answer.
#include "LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tirvane::testsupport {

namespace {
// A socket bound to 127.0.0.1 on a port the kernel picks.
int boundSocket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int err = errno;
    close(fd);
    throw std::runtime_error(std::string("cannot bind a loopback port: ") + std::strerror(err));
  }
  port = ntohs(addr.sin_port);
  return fd;
}
}  // namespace

int unusedLoopbackPort() {
  int port = 0;
  close(boundSocket(port));
  return port;
}

SilentServer::SilentServer() {
  fd_ = boundSocket(port_);
  if (listen(fd_, 16) != 0) {
    const int err = errno;
    close(fd_);
    throw std::runtime_error(std::string("listen: ") + std::strerror(err));
  }
}

SilentServer::~SilentServer() { close(fd_); }

}  // namespace tirvane::testsupport

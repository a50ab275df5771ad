#include "platform/display_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/socket_posix.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  while (true) {
    const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Connects without blocking past the deadline.
bool Connect(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (::connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EAGAIN) return false;
  if (!WaitFor(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Sends `request` and waits for the first byte of any answer.
bool Answers(int fd, const std::vector<std::uint8_t>& request, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  if (!WaitFor(fd, POLLIN, deadline)) return false;
  std::uint8_t byte = 0;
  return ::recv(fd, &byte, 1, 0) == 1;
}

bool AskLocal(const std::string& path, bool abstract, const std::vector<std::uint8_t>& request,
              Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  Socket socket(OpenSocketCloseOnExec(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
  return socket.fd() >= 0 && Connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length, deadline) &&
         Answers(socket.fd(), request, deadline);
}

bool AskTcp(const std::string& host, int port, const std::vector<std::uint8_t>& request, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (addrinfo* a = found; a != nullptr && !answered; a = a->ai_next) {
    Socket socket(OpenSocketCloseOnExec(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK, 0));
    answered = socket.fd() >= 0 && Connect(socket.fd(), a->ai_addr, a->ai_addrlen, deadline) &&
               Answers(socket.fd(), request, deadline);
  }
  ::freeaddrinfo(found);
  return answered;
}

// The X connection setup without authorization: little-endian, protocol
// 11.0. Every server answers it, with success, failure or a request to
// authenticate.
std::vector<std::uint8_t> XSetupRequest() { return {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// wl_display.sync (object 1, opcode 0, 12 bytes) with the new callback id 2:
// a Wayland compositor answers with the callback's "done".
std::vector<std::uint8_t> WaylandSyncRequest() { return {1, 0, 0, 0, 0, 0, 12, 0, 2, 0, 0, 0}; }

bool XDisplayAnswers(const std::string& display, Clock::time_point deadline) {
  // [host]:number[.screen], host "unix" or empty for the local socket.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const int number = std::atoi(display.c_str() + colon + 1);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return AskLocal(path, /*abstract=*/true, XSetupRequest(), deadline) ||
           AskLocal(path, /*abstract=*/false, XSetupRequest(), deadline);
  }
  if (host.front() == '/') return AskLocal(host, false, XSetupRequest(), deadline);  // a launchd-style socket path
  return AskTcp(host, 6000 + number, XSetupRequest(), deadline);
}

bool WaylandDisplayAnswers(const std::string& name, Clock::time_point deadline) {
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + name;
  }
  return AskLocal(path, /*abstract=*/false, WaylandSyncRequest(), deadline);
}

}  // namespace

bool DisplayAnswers(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    if (WaylandDisplayAnswers(wayland, deadline)) return true;
  }
  const char* x = std::getenv("DISPLAY");
  return x && *x && XDisplayAnswers(x, deadline);
}

}  // namespace platform

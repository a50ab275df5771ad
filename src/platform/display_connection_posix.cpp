#include "platform/display_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The whole length of an answer from its first 8 bytes (at least 8).
using AnswerLength = std::function<std::size_t(const std::uint8_t* header)>;

// A first answer larger than this is taken as whole once this much came.
constexpr std::size_t kEnoughOfAnAnswer = 1 << 20;

// Sends `request` and waits until the whole first answer has come: a
// display that answers a byte and then nothing answers no more than one
// that stays silent.
bool Answers(int fd, const std::vector<std::uint8_t>& request, const AnswerLength& lengthOf,
             Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  std::uint8_t header[8];
  std::size_t received = 0;
  std::size_t whole = sizeof header;
  while (received < whole) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    std::uint8_t buffer[4096];
    std::uint8_t* into = received < sizeof header ? header + received : buffer;
    const std::size_t room = received < sizeof header ? sizeof header - received : sizeof buffer;
    const ssize_t n = ::recv(fd, into, std::min(room, whole - received), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n < 0) continue;
    received += static_cast<std::size_t>(n);
    if (received == sizeof header) whole = std::min(std::max(lengthOf(header), sizeof header), kEnoughOfAnAnswer);
  }
  return true;
}

// An X server's answer to the connection setup: 8 bytes and 4 per unit of
// its additional data (bytes 6 and 7), whatever its status.
std::size_t XAnswerLength(const std::uint8_t* h) { return 8 + 4 * (h[6] | (h[7] << 8)); }

// A Wayland event: its size is the upper half of its second word.
std::size_t WaylandAnswerLength(const std::uint8_t* h) { return h[6] | (h[7] << 8); }

// The host of a TCP display looked up within the deadline; the lookup has
// no deadline of its own, so it runs on a thread that is left to finish
// alone when the deadline passes first.
addrinfo* LookUp(const std::string& host, int port, Clock::time_point deadline) {
  struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo* found = nullptr;
  };
  auto state = std::make_shared<Lookup>();
  std::thread([state, host, port] {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) found = nullptr;
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->abandoned) {
      if (found) ::freeaddrinfo(found);
      return;
    }
    state->found = found;
    state->finished = true;
    state->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> guard(state->lock);
  if (!state->done.wait_until(guard, deadline, [&state] { return state->finished; })) {
    state->abandoned = true;
    return nullptr;
  }
  return state->found;
}

bool AskLocal(const std::string& path, bool abstract, const std::vector<std::uint8_t>& request,
              const AnswerLength& lengthOf, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  Socket socket(OpenSocketCloseOnExec(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
  return socket.fd() >= 0 && Connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length, deadline) &&
         Answers(socket.fd(), request, lengthOf, deadline);
}

bool AskTcp(const std::string& host, int port, const std::vector<std::uint8_t>& request, Clock::time_point deadline) {
  addrinfo* found = LookUp(host, port, deadline);
  bool answered = false;
  for (addrinfo* a = found; a != nullptr && !answered; a = a->ai_next) {
    Socket socket(OpenSocketCloseOnExec(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK, 0));
    answered = socket.fd() >= 0 && Connect(socket.fd(), a->ai_addr, a->ai_addrlen, deadline) &&
               Answers(socket.fd(), request, XAnswerLength, deadline);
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
    return AskLocal(path, /*abstract=*/true, XSetupRequest(), XAnswerLength, deadline) ||
           AskLocal(path, /*abstract=*/false, XSetupRequest(), XAnswerLength, deadline);
  }
  if (host.front() == '/') {
    return AskLocal(host, false, XSetupRequest(), XAnswerLength, deadline);  // a launchd-style socket path
  }
  return AskTcp(host, 6000 + number, XSetupRequest(), deadline);
}

bool WaylandDisplayAnswers(const std::string& name, Clock::time_point deadline) {
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + name;
  }
  return AskLocal(path, /*abstract=*/false, WaylandSyncRequest(), WaylandAnswerLength, deadline);
}

}  // namespace

AnsweringDisplay FindAnsweringDisplay(std::chrono::milliseconds limit) {
  const Clock::time_point start = Clock::now();
  const char* x = std::getenv("DISPLAY");
  const bool haveX = x && *x;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    if (WaylandDisplayAnswers(wayland, start + (haveX ? limit / 2 : limit))) return AnsweringDisplay::Wayland;
  }
  return haveX && XDisplayAnswers(x, start + limit) ? AnsweringDisplay::X11 : AnsweringDisplay::Neither;
}

}  // namespace platform

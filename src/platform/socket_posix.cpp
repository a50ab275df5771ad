/*
 * Thin wrappers over socket, close and the SIOCOUTQ ioctl, each returning the system's result
 * directly or as an optional.
 */
#include "platform/socket_posix.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

int OpenSocketCloseOnExec(int family, int type, int protocol) { return ::socket(family, type | SOCK_CLOEXEC, protocol); }

int CloseSocket(int socket) { return ::close(socket); }

std::optional<std::uint64_t> UnacknowledgedBytes(int socket) {
  int queued = 0;
  // A negative count is treated like a failed call.
  if (::ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::uint64_t>(queued);
}

}  // namespace platform

// Sockets for the HTTP library: opened close-on-exec, so that a program we
// start never holds a connection of ours; and how far what we sent got.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// socket(2) with close-on-exec set atomically; -1 on failure.
int OpenSocketCloseOnExec(int family, int type, int protocol);

// Closes a socket; 0, or -1 on failure.
int CloseSocket(int socket);

// The bytes written to a connected stream socket that the peer has not
// acknowledged yet (still queued on our side); nothing when the system
// cannot tell.
std::optional<std::uint64_t> UnacknowledgedBytes(int socket);

}  // namespace platform

// Sockets for the HTTP library: opened close-on-exec, so that a program we
// start never holds a connection of ours.
#pragma once

namespace platform {

// socket(2) with close-on-exec set atomically; -1 on failure.
int OpenSocketCloseOnExec(int family, int type, int protocol);

}  // namespace platform

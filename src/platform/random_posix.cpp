/*
 * Fills the buffer from the kernel's getrandom, looping until every byte is written: short reads
 * continue, signal interruptions retry, other failures give false.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool RandomBytes(void* out, std::size_t length) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::getrandom(bytes + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform

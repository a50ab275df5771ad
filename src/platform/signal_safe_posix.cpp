/*
 * Formats text and numbers into caller buffers, reads and writes files, and makes GUIDs without
 * allocating and through direct system calls, so that each function can run inside a signal
 * handler. Append is the one writer of text: AppendDecimal renders its digits on the stack and
 * passes them to it. NewBracedGuid draws from getrandom and falls back on SecondsSince1970 and
 * CurrentThreadId. No function keeps state between calls.
 */
#include "platform/signal_safe_posix.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform::signal_safe {

std::size_t Append(char* buffer, std::size_t capacity, const char* text) {
  std::size_t length = 0;
  while (length < capacity && buffer[length] != '\0') ++length;
  while (*text != '\0' && length + 1 < capacity) buffer[length++] = *text++;
  // The copy loop stops one byte short of capacity, which leaves room for this NUL; e.g. capacity
  // 8 holds at most 7 characters.
  if (length < capacity) buffer[length] = '\0';
  return length;
}

std::size_t AppendDecimal(char* buffer, std::size_t capacity, std::int64_t value) {
  char digits[24];
  std::size_t n = 0;
  // The negation is done in unsigned arithmetic, so INT64_MIN gives 9223372036854775808 without
  // signed overflow.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // A sign, up to 20 digits and a NUL fit in 26 bytes; the digits came out least significant first
  // and are reversed here.
  char text[26];
  std::size_t t = 0;
  if (value < 0) text[t++] = '-';
  while (n > 0) text[t++] = digits[--n];
  text[t] = '\0';
  return Append(buffer, capacity, text);
}

std::size_t ReadFile(const char* path, char* buffer, std::size_t capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t total = 0;
  while (total < capacity) {
    const ssize_t n = ::read(fd, buffer + total, capacity - total);
    // A read cut short by a signal is retried; end of file (0) or any other error ends the loop
    // with what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

bool WriteAt(int fd, const void* data, std::size_t length, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // pwrite may write less than asked, so the pointer and the offset advance by what it wrote
    // until everything is out.
    const ssize_t n = ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

int CurrentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

void SleepMilliseconds(int milliseconds) {
  // nanosleep stores the time left in wait, so a retry after EINTR sleeps only the remainder; e.g.
  // 1500 ms is {1, 500000000}.
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::int64_t SecondsSince1970() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

void NewBracedGuid(char (&out)[39]) {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, GRND_NONBLOCK);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {  // no entropy yet: the clock and the thread still differ per crash
    // The eight bytes of mix are XORed cyclically over all sixteen, which keeps whatever random
    // bytes were obtained.
    const std::uint64_t mix = static_cast<std::uint64_t>(SecondsSince1970()) * 2654435761u ^ CurrentThreadId();
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= static_cast<unsigned char>(mix >> (8 * (i % 8)));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t at = 0;
  out[at++] = '{';
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: a brace, 32 hex digits,
    // four dashes and a brace make 38 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
    out[at++] = kHex[bytes[i] >> 4];
    out[at++] = kHex[bytes[i] & 15];
  }
  out[at++] = '}';
  out[at] = '\0';
}

}  // namespace platform::signal_safe

// Small helpers that are safe inside a signal handler: no allocation, no
// locks, only system calls. For the crash handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::signal_safe {

// Appends `text` to the NUL-terminated `buffer` of `capacity` bytes,
// cutting what does not fit; the new length.
std::size_t Append(char* buffer, std::size_t capacity, const char* text);
// The same with a decimal number.
std::size_t AppendDecimal(char* buffer, std::size_t capacity, std::int64_t value);

// Reads up to `capacity` bytes of a small file (of /proc); the count, or 0.
std::size_t ReadFile(const char* path, char* buffer, std::size_t capacity);

// Writes all of `data` at `offset`; false on an error.
bool WriteAt(int fd, const void* data, std::size_t length, std::uint64_t offset);

int CurrentThreadId();
void SleepMilliseconds(int milliseconds);
std::int64_t SecondsSince1970();

// A new GUID in registry format with braces (38 characters and a NUL).
void NewBracedGuid(char (&out)[39]);

}  // namespace platform::signal_safe

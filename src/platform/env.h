// The services of the system that the program's logic uses, behind one
// interface, so that a test replaces exactly the ones it needs to control
// (the clock, the pauses, random numbers, process starts, file reads) by
// deriving from Env and overriding them. Every method of the base class
// uses the real system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

class Env {
 public:
  virtual ~Env() = default;

  // Clock.
  virtual std::int64_t UnixTimeSeconds();
  virtual std::int64_t MonotonicMilliseconds();
  // A pause; interruptible like platform::SleepFor.
  virtual void SleepFor(std::chrono::milliseconds duration);

  // Secure random bytes; false when the generator failed.
  virtual bool RandomBytes(void* out, std::size_t length);
  // A random 32-bit number: secure when the generator works, else the time
  // in seconds.
  std::uint32_t Random32();

  // Processes (see platform/process.h).
  virtual ProcessId SpawnCommandLine(const std::wstring& commandLine,
                                     const std::vector<std::string>* environment = nullptr);
  virtual ProcessId SpawnImage(const File& image, const std::wstring& path, const std::wstring& commandLine);
  virtual std::int32_t WaitForExitCode(ProcessId pid);
  virtual void ForgetProcess(ProcessId pid);

  // Opens a document or an address with the desktop's default program, as
  // the shell's "open" does (Linux: "xdg-open", started through
  // SpawnCommandLine). False when it could not be started.
  virtual bool ShellOpen(const std::wstring& target);

  // Starts a program with the administrator's rights once the system has
  // asked the user (Linux: pkexec, started through SpawnCommandLine;
  // Windows: the shell's "runas", the window shown normally or hidden).
  // Nothing, with the last error set (1223: the user said no), when it was
  // not started; else the process to wait for, when `wantProcess` asked for
  // one and the system gave one, or 0.
  virtual std::optional<ProcessId> SpawnElevated(const std::wstring& path, const std::wstring& args, bool showNormal,
                                                 bool wantProcess);

  // The last error that the exit code of an elevated start stands for when
  // the elevation itself was refused (Linux: pkexec's 126, dismissed, and
  // 127, not authorised); 0 when the code is the program's own.
  static std::uint32_t ElevationRefusal(std::int32_t exitCode);

  // A whole regular file of at most `limit` bytes (see platform/file.h).
  virtual std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit);
};

// The real system; lives for the whole process.
Env& DefaultEnv();

// A variable of this process's environment; nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);
// Removes a variable, also for the programs this process starts later.
void RemoveEnvironmentVariable(const char* name);

}  // namespace platform

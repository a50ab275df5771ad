/*
 * Each Env method defined here hands its call to the platform function of the same name, so a
 * test's subclass overrides only what it controls; DefaultEnv keeps the one unmodified instance.
 */
#include "platform/env.h"

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/random.h"

namespace platform {

std::int64_t Env::UnixTimeSeconds() { return platform::UnixTimeSeconds(); }

std::int64_t Env::MonotonicMilliseconds() { return platform::MonotonicMilliseconds(); }

void Env::SleepFor(std::chrono::milliseconds duration) { platform::SleepFor(duration); }

bool Env::RandomBytes(void* out, std::size_t length) { return platform::RandomBytes(out, length); }

// Calls the virtual RandomBytes and UnixTimeSeconds, so a test's overrides decide both branches;
// on a failed generator the seconds are cut to their low 32 bits.
std::uint32_t Env::Random32() {
  std::uint32_t value = 0;
  if (RandomBytes(&value, sizeof value)) return value;
  return static_cast<std::uint32_t>(UnixTimeSeconds());
}

ProcessId Env::SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment) {
  return platform::SpawnCommandLine(commandLine, environment);
}

ProcessId Env::SpawnImage(const File& image, const std::wstring& path, const std::wstring& commandLine) {
  return platform::SpawnImage(image, path, commandLine);
}

void Env::ForgetProcess(ProcessId pid) { platform::ForgetProcess(pid); }

std::int32_t Env::WaitForExitCode(ProcessId pid) { return platform::WaitForExitCode(pid); }

std::optional<std::string> Env::ReadWholeFile(const std::string& path, std::size_t limit) {
  return platform::ReadWholeFile(path, limit);
}

Env& DefaultEnv() {
  // Built on the first call and kept until the process ends.
  static Env env;
  return env;
}

}  // namespace platform

// Starting child processes: plainly, elevated, or as the user of a desktop
// process. A failed start throws (LauncherException family); a started
// process is never reported as a failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "launch/launcher_exceptions.h"
#include "platform/env.h"

namespace launch {

enum LaunchFlags : std::uint32_t {
  kLaunchWait = 1,        // wait for the child and return its exit code
  kLaunchShowNormal = 4,  // elevated route: show the window normally (else hidden)
};

class ILauncher {
 public:
  virtual ~ILauncher() = default;
  virtual std::uint32_t UserProcessId() const = 0;
  // Each returns 0 when not waiting; with kLaunchWait the child's exit code,
  // or -1 when the wait failed or the exit code could not be read.
  virtual std::int32_t StartAsUser(const std::wstring& path, const std::wstring& args, std::uint32_t flags) = 0;
  virtual std::int32_t StartElevated(const std::wstring& path, const std::wstring& args, std::uint32_t flags) = 0;
  virtual std::int32_t Start(const std::wstring& path, const std::wstring& args, std::uint32_t flags) = 0;
  // Start, of the program in the open file `image` found at `path`: what
  // runs is that file, whatever the path names by then (platform::SpawnImage).
  virtual std::int32_t StartImage(const platform::File& image, const std::wstring& path, const std::wstring& args,
                                  std::uint32_t flags) = 0;
  virtual std::int32_t StartSelfAsUser(const std::wstring& args, std::uint32_t flags) = 0;
  virtual std::int32_t StartSelfElevated(const std::wstring& args, std::uint32_t flags) = 0;
  virtual std::int32_t StartSelfElevatedAgain(const std::wstring& args, std::uint32_t flags) = 0;
};

// A launcher for the given desktop user process (0: none known). Its plain
// route starts and waits through `env`.
std::shared_ptr<ILauncher> MakeLauncher(std::uint32_t userProcessId, platform::Env& env = platform::DefaultEnv());

// Starts `path args` through `env` without waiting and without a launcher
// (the path is quoted when it holds blanks); false when the process could
// not be created.
bool StartProcess(const std::wstring& path, const std::wstring& args, platform::Env& env = platform::DefaultEnv());

}  // namespace launch

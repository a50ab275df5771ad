/*
 * Builds the Linux sandbox: a private folder made by mkdtemp, with home, sysroot, tmp and run
 * subfolders. Environment variables are pointed into it through Set, which records each previous
 * value first. The destructor replays those records in reverse order, then deletes the whole
 * folder. The recording-browser helpers rely on the sandbox's paths and the PATH they set through
 * it.
 */
#include "support/temp_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testing_support {

TempEnv::TempEnv() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nebrix-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directories(Path("home"));
  std::filesystem::create_directories(Path("sysroot"));
  std::filesystem::create_directories(Path("tmp"));
  std::filesystem::create_directories(Path("run"));
  ::chmod(Path("run").c_str(), 0700);
  Set("HOME", Path("home"));
  Set("XDG_DATA_HOME", Path("home/.local/share"));
  Set("XDG_CONFIG_HOME", Path("home/.config"));
  Set("XDG_RUNTIME_DIR", Path("run"));
  Set("TMPDIR", Path("tmp"));
  Set("NEBRIX_SYSROOT", Path("sysroot"));
  Set("NEBRIX_SERVICE_CONFIG", std::nullopt);
  Set("APPDATA", std::nullopt);
  // A fixed session id, so code that reads it finds a session on any machine running the tests.
  Set("XDG_SESSION_ID", "7");
  // No window may open unless a test asks for a display of its own.
  Set("DISPLAY", std::nullopt);
  Set("WAYLAND_DISPLAY", std::nullopt);
}

TempEnv::~TempEnv() {
  // Reverse order: if a name was set twice, its first saved entry, holding the value from before
  // the sandbox, is applied last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TempEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  // A variable that was unset is saved as nullopt, so restoring unsets it rather than setting it
  // to empty.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

void InstallRecordingBrowser(TempEnv& env) {
  const std::string browser = env.Path("bin/xdg-open");
  // The script writes each of its arguments on its own line, appending to browser-args.
  WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + env.Path("browser-args") + "\n");
  ::chmod(browser.c_str(), 0755);
  // PATH is replaced, not prepended: only the sandbox's bin, /usr/bin and /bin remain on it.
  env.Set("PATH", env.Path("bin") + ":/usr/bin:/bin");
}

std::string BrowserRequests(const TempEnv& env) {
  const std::string requests = env.Path("browser-args");
  // Up to 100 checks 50 ms apart, about five seconds. It returns as soon as the file appears,
  // possibly before later addresses are appended.
  for (int i = 0; i < 100 && !FileExists(requests); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return FileExists(requests) ? ReadFile(requests) : std::string();
}

}  // namespace testing_support

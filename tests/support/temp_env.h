// A sandbox for one test: a fresh temporary folder. On Linux HOME, the XDG
// folders, TMPDIR and NEBRIX_SYSROOT point into it, and there is no
// display; on Windows TMP and TEMP point into it, and the product's
// registry keys are removed (the tests that use it run one at a time). The
// variables are restored and the folder (and keys) removed when the
// sandbox goes. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  const std::string& root() const { return root_; }
  // A path in the sandbox; "a/b" is written with the system's separator.
  std::string Path(const std::string& relative) const;

  // Sets (or with nullopt unsets) a variable until the sandbox goes.
  void Set(const std::string& name, const std::optional<std::string>& value);

  // Where the Linux program keeps its log files in this sandbox.
  std::string LogDirectory() const { return Path("home/.local/share/Nebrix/Nebrix.Disk.2/"); }

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void WriteFile(const std::string& path, const std::string& content);

// (Linux) Puts an `xdg-open` first on PATH that appends each address it is asked
// to open to the sandbox's "browser-args" file, instead of a real browser.
void InstallRecordingBrowser(TempEnv& env);
// What that browser was asked to open, waiting up to five seconds for the
// first address; empty when nothing came.
std::string BrowserRequests(const TempEnv& env);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace testing_support

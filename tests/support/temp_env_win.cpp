/*
 * Builds the Windows sandbox: a randomly named folder under the system temp directory and a tmp
 * subfolder that TMP and TEMP point to. The product's registry keys are removed at both ends of
 * the sandbox's life. Variables are read and written through wide-character calls, converted from
 * and to UTF-8. Set saves the earlier value before changing it, so the destructor can restore the
 * variables in reverse order.
 */
#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "platform/random.h"
#include "platform/text.h"
#include "support/temp_env.h"

namespace testing_support {
namespace {

std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

std::optional<std::string> Variable(const std::string& name) {
  // 32768 wide characters is the largest value an environment variable can have. A return of 0
  // (unset or empty) gives nullopt, and so does a length not below the buffer size (the value did
  // not fit).
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(Wide(name).c_str(), buffer, 32768);
  if (length == 0 || length >= 32768) return std::nullopt;
  return platform::ToUtf8(std::wstring(buffer, length));
}

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
}

std::string RandomName() {
  unsigned char bytes[6];
  if (!platform::RandomBytes(bytes, sizeof bytes)) throw std::runtime_error("no random bytes");
  std::string name;
  // Each byte modulo 32 picks one of 32 characters, so 6 bytes allow 32^6, about 1.07 billion,
  // names.
  for (unsigned char b : bytes) name += "abcdefghijklmnopqrstuvwxyz012345"[b % 32];
  return name;
}

// The product's keys, in both roots (the 64-bit view): a test starts and
// ends without them. (Redirecting the roots instead would also redirect the
// system's own settings, which CryptoAPI and the shell read from them.)
void RemoveProductKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY software = nullptr;
    // A root whose Software key cannot be opened with full access is skipped. RegDeleteTreeW
    // removes everything below Nebrix, then RegDeleteKeyExW removes the key itself in the 64-bit
    // view.
    if (::RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &software) != ERROR_SUCCESS) continue;
    ::RegDeleteTreeW(software, L"Nebrix");
    ::RegDeleteKeyExW(software, L"Nebrix", KEY_WOW64_64KEY, 0);
    ::RegCloseKey(software);
  }
}

}  // namespace

TempEnv::TempEnv() {
  const std::string name = "nebrix-test-" + RandomName();
  root_ = platform::ToUtf8((std::filesystem::temp_directory_path() / name).wstring());
  // create_directory returns false when the folder already exists, so an existing folder is never
  // taken over.
  if (!std::filesystem::create_directory(std::filesystem::u8path(root_))) throw std::runtime_error("no sandbox");
  std::filesystem::create_directories(std::filesystem::u8path(Path("tmp")));
  Set("TMP", Path("tmp"));
  Set("TEMP", Path("tmp"));
  Set("NEBRIX_SERVICE_CONFIG", std::nullopt);
  RemoveProductKeys();
}

TempEnv::~TempEnv() {
  // Keys go first, the reverse of the constructor, where they were removed last.
  RemoveProductKeys();
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetVariable(it->first, it->second);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::u8path(root_), ec);
}

void TempEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, Variable(name));
  SetVariable(name, value);
}

}  // namespace testing_support

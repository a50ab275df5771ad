/*
 * Answers simple questions about the running program and the machine. These cover known folders
 * with an environment-variable fallback, the executable's path split into folder and name, the
 * per-user data folder, installed .NET Framework generations and readable error text.
 * ComputeApplicationPaths builds its answer from GetModulePath and ProductDataFolder.
 * GetApplicationPaths caches that first answer for the life of the process.
 */
#include "sys/environment_probes.h"

#include "platform/env.h"
#include "platform/error_codes.h"
#include "platform/format.h"
#include "platform/module_path.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "sys/product.h"
#include "sys/registry.h"

namespace sys {
namespace {

std::wstring WithSlash(std::wstring path) { return platform::WithTrailingSeparator(std::move(path)); }

}  // namespace

std::wstring GetKnownFolder(std::optional<platform::KnownFolder> folder, const char* environmentVariable) {
  std::wstring path = folder ? platform::GetKnownFolderPath(*folder) : std::wstring();
  if (path.empty() && environmentVariable) {
    if (const auto value = platform::EnvironmentVariable(environmentVariable)) path = platform::FromUtf8(*value);
  }
  return path;
}

std::wstring ProductDataFolder() {
  const std::wstring local = GetKnownFolder(platform::KnownFolder::LocalAppData, "APPDATA");
  if (local.empty()) return {};
  const std::wstring folder = WithSlash(platform::JoinPath(platform::JoinPath(local, kCompanyFolderName), kProductFolderName));
  return platform::CreateDirectories(folder) ? folder : std::wstring();
}

ApplicationPaths ComputeApplicationPaths() {
  ApplicationPaths paths;
  paths.fullPath = GetModulePath();
  // slash + 1 keeps the separator with the folder: "/opt/app/tool" gives "/opt/app/" and "tool".
  // Without a separator, both directory and fileName stay empty.
  const std::size_t slash = platform::LastSeparator(paths.fullPath);
  if (slash != std::wstring::npos) {
    paths.directory = paths.fullPath.substr(0, slash + 1);
    paths.fileName = paths.fullPath.substr(slash + 1);
  }
  paths.dataDirectory = ProductDataFolder();
  // Falls back to the temporary directory when no data folder can be found or created.
  if (paths.dataDirectory.empty()) paths.dataDirectory = WithSlash(platform::GetTempDirectory());
  return paths;
}

const ApplicationPaths& GetApplicationPaths() {
  static const ApplicationPaths paths = ComputeApplicationPaths();
  return paths;
}

std::wstring GetModulePath() { return platform::FromUtf8(platform::GetOwnExecutablePath()); }

std::vector<std::uint32_t> GetDotNetGenerations() {
  static constexpr struct {
    std::uint32_t bit;
    const wchar_t* subkey;
    bool needs45;
  } kRows[] = {{1, L"v3.0", false},      {2, L"v3.5", false},     {4, L"v4\\Client", false},
               {8, L"v4\\Full", false},  {16, L"v4\\Client", true}, {32, L"v4\\Full", true}};
  std::vector<std::uint32_t> bits;
  for (const auto& row : kRows) {
    const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\") + row.subkey;
    std::uint32_t install = 0;
    // Install must be a DWORD equal to 1; a string "1" does not count.
    if (!GetDwordValue(key, L"Install", install, HKLM) || install != 1) continue;
    std::wstring version;
    if (row.needs45 && !(GetStringValue(key, L"Version", version, HKLM) && version.rfind(L"4.5", 0) == 0)) continue;
    bits.push_back(row.bit);
  }
  return bits;
}

bool IsWow64() { return platform::IsWow64Process(); }

std::string GetComputerNameUtf8() { return platform::HostName(); }

std::wstring FormatErrorText(std::uint32_t code) {
  const std::wstring message = platform::ErrorMessage(code);
  if (!message.empty()) {
    // %d gets the code as a signed 32-bit value, so 0x80092009 prints as -2146885623.
    return platform::Format(L"%s (Error # %d = 0x%08x)", message, static_cast<std::int32_t>(code), code);
  }
  return platform::Format(L"Error # %d (0x%08x)", static_cast<std::int32_t>(code), code);
}

}  // namespace sys

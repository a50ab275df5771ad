// Small independent queries about the machine and the program's own files.
// None of them fails: each answers with an empty or false result instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/known_folders.h"

namespace sys {

// The folder, else the value of the environment variable when one is named;
// empty when neither gives anything. No trailing slash is added.
std::wstring GetKnownFolder(std::optional<platform::KnownFolder> folder, const char* environmentVariable = nullptr);

struct ApplicationPaths {
  std::wstring fullPath;       // this program's file; empty if unknown
  std::wstring directory;      // up to and including the last '/'
  std::wstring fileName;       // after the last '/'
  std::wstring dataDirectory;  // LocalAppData/Nebrix/Nebrix.Disk.2/, else the temporary folder; ends with '/'
};

// The product's folder under LocalAppData (else the APPDATA variable):
// ".../Nebrix/Nebrix.Disk.2/", created when missing. Ends with '/'; empty
// when no base folder is known or the folder cannot be made.
std::wstring ProductDataFolder();

// Built once per process, on first use (thread-safe).
const ApplicationPaths& GetApplicationPaths();

// The paths as they are now (for tests; the accessor keeps the first answer).
ApplicationPaths ComputeApplicationPaths();

std::wstring GetModulePath();

// The bits (1, 2, 4, 8, 16, 32, in that order) of the .NET Framework
// generations that the machine registry reports installed.
std::vector<std::uint32_t> GetDotNetGenerations();

// True when this process is 32-bit on a 64-bit kernel.
bool IsWow64();

// The computer's name as UTF-8; empty on failure.
std::string GetComputerNameUtf8();

// The text of an error code: "<message> (Error # 5 = 0x00000005)" for a
// code with a known message, else "Error # 12345 (0x00003039)".
std::wstring FormatErrorText(std::uint32_t code);

}  // namespace sys

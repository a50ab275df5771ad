/*
 * Windows version: the file's version resource is loaded into a buffer and its fixed block read;
 * any failure on the way yields nothing.
 */
#include <windows.h>

#include <vector>

#include "platform/text.h"
#include "platform/version_info.h"

namespace platform {

// The fixed part of the file's VERSIONINFO resource.
std::optional<FileVersion> GetFileVersion(const std::string& path) {
  const std::wstring file = FromUtf8(path);
  DWORD ignored = 0;
  // Zero for a missing file or one without a version resource.
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  // Each DWORD holds two parts, high word first: dwFileVersionMS 0x00020005 gives major 2, minor
  // 5.
  return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                     LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace platform

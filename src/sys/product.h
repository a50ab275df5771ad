// Names shared by the log directory, the data directory, the registry keys
// and the migration check.
#pragma once

namespace sys {

inline constexpr wchar_t kCompanyFolderName[] = L"Nebrix";
inline constexpr wchar_t kProductFolderName[] = L"Nebrix.Disk.2";

// The four-part version of this program and its build number.
inline constexpr int kBuildNumber = 2299;
inline constexpr wchar_t kVersionText[] = L"3.0.5.2299";

}  // namespace sys

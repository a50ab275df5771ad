/*
 * Turns a stored GUID file into a machine identifier and builds a dated, machine-tagged archive
 * name from it. GenerateZipName calls GetMachineUid twice: once for the name part when no user
 * name is given, and once for the suffix.
 */
#include "diag/report_name.h"

#include "diag/report_log.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/version_info.h"
#include "sys/client_ids.h"
#include "sys/product.h"

namespace diag {

std::wstring GetMachineUid() {
  const std::wstring roaming = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
  if (!roaming.empty()) {
    const auto content =
        platform::ReadWholeFile(platform::ToUtf8(platform::JoinPath({roaming, sys::kCompanyFolderName, L"ui"})), 38);
    // A braced GUID is 38 bytes: 32 characters, four hyphens and two braces, and the loop strips
    // the hyphens and braces.
    if (content && content->size() == 38) {
      std::wstring digits;
      for (char c : *content) {
        if (c != '-' && c != '{' && c != '}') digits += platform::FromUtf8(std::string(1, c));
      }
      if (digits.size() == 32) return digits;
    }
  }
  // The fallback is what NewBracedGuid returns, not the stripped 32-character form.
  return sys::NewBracedGuid();
}

std::wstring GenerateZipName(const std::wstring& userName) {
  if (auto log = ReportLog()) log->Write(L"GenerateZipName: userName [%s].", userName);
  // When the version cannot be read, the result is empty and no name is built.
  if (!platform::GetFileVersion(platform::GetOwnExecutablePath())) return {};
  std::wstring name = userName.empty() ? GetMachineUid() : userName;
  for (wchar_t& c : name) {
    if (c == L'.' || c == L'@') c = L'-';
  }
  if (name.empty()) name = L"auto";
  std::wstring suffix = GetMachineUid();
  // A 32-character identifier gives its characters 1 to 6. A braced fallback loses its opening
  // brace this way. Seven or fewer characters stay whole.
  if (suffix.size() > 7) suffix = suffix.substr(1, 6);
  const platform::LocalDateTime now = platform::LocalNow();
  return platform::Format(L"%d-%02d-%02d_%02d-%02d_Win_%s_%d_%s.zip", now.year, now.month, now.day, now.hour,
                          now.minute, name, 9990, suffix);
}

}  // namespace diag

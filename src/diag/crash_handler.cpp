#include "diag/crash_handler.h"

#include "platform/format.h"
#include "platform/module_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/version_info.h"

namespace diag {

std::wstring DumpNamePrefix() {
  const std::string path = platform::GetOwnExecutablePath();
  const std::wstring wide = platform::FromUtf8(path);
  const std::size_t slash = platform::LastSeparator(wide);
  const std::wstring name = wide.empty() || slash == std::wstring::npos ? L"nxd" : wide.substr(slash + 1);
  const auto version = platform::GetFileVersion(path);
  if (!version) return {};
  return platform::Format(L"%s-%d-", name, static_cast<std::int16_t>(version->revision));
}

}  // namespace diag

#include "setup/server_paths.h"

#include "sys/environment_probes.h"
#include "sys/registry.h"

namespace setup {
namespace {

constexpr std::uint32_t kTestUpdateType = 12062012;
constexpr wchar_t kFixedId[] = L"63A7BB0C3D9A2845C809DBC72D285EF4";

std::wstring DistFolder() { return UsesTestUpdateFolder() ? L"share/dist/test_update/" : L"share/dist/"; }

}  // namespace

std::wstring InstallerBaseName() {
  // The build follows the system: x64 on a 64-bit system (a 64-bit process,
  // or a 32-bit one under WOW64).
  static const bool system64 = sizeof(void*) == 8 || sys::IsWow64();
  return system64 ? L"NebrixDisk30Setup_x64" : L"NebrixDisk30Setup_x86";
}

bool UsesTestUpdateFolder() {
  std::uint32_t type = 0;
  return sys::GetDwordValue(sys::GetPermanentKeyPath(), L"UpdateType", type, sys::HKCU) && type == kTestUpdateType;
}

std::wstring ConfigurationServerPath() { return DistFolder() + L"NebrixDiskSetup.config"; }

std::wstring InstallerServerPath() { return DistFolder() + InstallerBaseName() + L".exe?root"; }

std::wstring BuildUserAgent(const std::wstring& installationId) {
  std::wstring agent = L"User-Agent: Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\"";
  std::wstring channel;
  if (sys::GetTempUpdateChannel(channel)) agent += L",\"dstr\":\"" + channel + L"\"";
  agent += L",\"id\":\"" + (installationId.empty() ? std::wstring(kFixedId) : installationId) + L"\"}";
  return agent;
}

}  // namespace setup

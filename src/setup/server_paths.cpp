#include "setup/server_paths.h"

#include "sys/environment_probes.h"
#include "sys/registry.h"

namespace setup {
namespace {

constexpr std::uint32_t kTestUpdateType = 12062012;
constexpr wchar_t kFixedId[] = L"63A7BB0C3D9A2845C809DBC72D285EF4";

std::wstring DistFolder() { return UsesTestUpdateFolder() ? L"share/dist/test_update/" : L"share/dist/"; }

// A JSON string's content: quotes and backslashes escaped, control
// characters as six-character escapes, so that a value from the command line or the
// registry can neither end the string nor add a header line.
std::wstring JsonEscaped(const std::wstring& value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  for (wchar_t c : value) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20 || c == 0x7F) {
      out += L"\\u00";
      out += kDigits[(c >> 4) & 15];
      out += kDigits[c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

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
  if (sys::GetTempUpdateChannel(channel)) agent += L",\"dstr\":\"" + JsonEscaped(channel) + L"\"";
  agent += L",\"id\":\"" + JsonEscaped(installationId.empty() ? std::wstring(kFixedId) : installationId) + L"\"}";
  return agent;
}

}  // namespace setup

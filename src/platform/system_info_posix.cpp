/*
 * Answers machine and session questions on Linux from uname, gethostname, the environment and
 * /proc, and reads the system version from the registry store instead of the kernel. The helpers
 * in the unnamed namespace serve LoginSessionName (AuditSessionId) and GetSystemVersion (Dword,
 * TrailingNumber).
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cwctype>

#include "platform/file.h"
#include "platform/registry_store.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace platform {
namespace {

std::optional<std::uint64_t> AuditSessionId() {
  const auto text = ReadWholeFile("/proc/self/sessionid", 64);
  if (!text) return std::nullopt;
  std::uint64_t session = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), session);
  // Text that does not start with a number is rejected, and so is the value 0xFFFFFFFF.
  if (error != std::errc() || end == text->data() || session == 0xFFFFFFFFull) return std::nullopt;
  return session;
}

std::optional<std::uint32_t> Dword(std::wstring_view key, std::wstring_view name) {
  const auto value = QueryRegistryValue(RegistryRoot::LocalMachine, key, name);
  if (!value || value->type != kRegDword || value->data.size() != 4) return std::nullopt;
  // The DWORD is little-endian; the top byte is widened first so that the shift by 24 is done in
  // unsigned arithmetic.
  return static_cast<std::uint32_t>(value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
                                    static_cast<std::uint32_t>(value->data[3]) << 24);
}

std::uint32_t TrailingNumber(const std::wstring& text) {
  std::size_t end = text.size();
  while (end > 0 && std::iswspace(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && std::iswdigit(text[start - 1])) --start;
  // No digits, or more than four, give 0, which also keeps stoul in range; e.g. "Service Pack 3 "
  // gives 3.
  if (start == end || end - start > 4) return 0;
  return static_cast<std::uint32_t>(std::stoul(text.substr(start, end - start)));
}

}  // namespace

std::string MachineArchitecture() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  return name.machine;
}

bool IsWow64Process() {
  // Only a 32-bit build whose machine reports a 64-bit architecture counts as WOW64.
  if (sizeof(void*) != 4) return false;
  const std::string machine = MachineArchitecture();
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x";
}

std::string HostName() {
  char name[256] = {};
  // One byte less than the buffer is passed, so the last zero from the initializer always ends the
  // string.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::wstring LoginSessionName() {
  if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
    bool safe = true;  // the id becomes part of a file name
    for (const char* p = id; *p; ++p) safe = safe && (std::isalnum(static_cast<unsigned char>(*p)) != 0);
    if (safe) return FromUtf8(id);
  }
  if (const auto audit = AuditSessionId()) return std::to_wstring(*audit);
  return {};
}

std::string UserInterfaceLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

SystemVersion GetSystemVersion() {
  constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const auto major = Dword(kKey, L"CurrentMajorVersionNumber");
  if (!major) return SystemVersion{10, 0, 0};  // a Linux host without the values
  SystemVersion version{*major, Dword(kKey, L"CurrentMinorVersionNumber").value_or(0), 0};
  if (const auto pack = QueryRegistryValue(RegistryRoot::LocalMachine, kKey, L"CSDVersion");
      pack && (pack->type == kRegSz || pack->type == kRegExpandSz)) {
    // The value's bytes are UTF-16LE, two per unit; the resize then cuts at the first NUL,
    // dropping the stored terminator before the number is read.
    std::wstring text = FromUtf16Le(pack->data.data(), pack->data.size() / 2);
    text.resize(std::wcslen(text.c_str()));
    version.servicePack = TrailingNumber(text);
  }
  return version;
}

}  // namespace platform

#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>

#include "platform/file.h"

namespace platform {

std::string MachineArchitecture() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  return name.machine;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::optional<std::uint64_t> AuditSessionId() {
  const auto text = ReadWholeFile("/proc/self/sessionid", 64);
  if (!text) return std::nullopt;
  std::uint64_t session = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), session);
  if (error != std::errc() || end == text->data() || session == 0xFFFFFFFFull) return std::nullopt;
  return session;
}

}  // namespace platform

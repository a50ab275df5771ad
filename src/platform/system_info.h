// Facts about the machine and the login session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The kernel's machine name ("x86_64", "aarch64", ...); empty on failure.
std::string MachineArchitecture();

// The computer's name as UTF-8; empty on failure.
std::string HostName();

// The audit session of this process; nothing when it is unset or unreadable.
std::optional<std::uint64_t> AuditSessionId();

}  // namespace platform

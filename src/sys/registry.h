// The registry values shared with the installed client: typed value
// operations, the product keys and the session-qualified object names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace sys {

using platform::RegistryRoot;
inline constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
inline constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;

// True when the value exists, is REG_SZ or REG_EXPAND_SZ (returned as
// stored, unexpanded), has at least two bytes, an even size and a final
// zero unit; `out` then receives the text up to its first zero. Otherwise
// false and `out` is untouched.
bool GetStringValue(std::wstring_view keyPath, std::wstring_view name, std::wstring& out, RegistryRoot root);

// Stores REG_SZ with its terminating zero. Failures are ignored.
void SetStringValue(std::wstring_view keyPath, std::wstring_view name, std::wstring_view value, RegistryRoot root);

// True when the value is REG_DWORD. Whenever the stored value has at most
// four bytes, `out` receives them (low bytes first) even if the type is
// wrong, so callers preset it; larger values leave it untouched.
bool GetDwordValue(std::wstring_view keyPath, std::wstring_view name, std::uint32_t& out, RegistryRoot root);

// Stores REG_DWORD, four little-endian bytes. Failures are ignored.
void SetDwordValue(std::wstring_view keyPath, std::wstring_view name, std::uint32_t value, RegistryRoot root);

// Deletes the value; creates the key when missing. Failures are ignored.
void DeleteValue(std::wstring_view keyPath, std::wstring_view name, RegistryRoot root);

// Software\Nebrix\Nebrix.Disk.2 and Software\Nebrix\Nebrix.Disk.2.Permanent.
std::wstring GetProductKeyPath();
std::wstring GetPermanentKeyPath();

bool GetTempUpdateChannel(std::wstring& out);
void SetTempUpdateChannel(std::wstring_view channel);
void DeleteTempUpdateChannel();
bool GetGlobalState(std::uint32_t& out);
void SetGlobalState(std::uint32_t state);

// Values of the current user's product key.
void SetProductString(std::wstring_view name, std::wstring_view value);
void DeleteProductValue(std::wstring_view name);

// GetStringValue for a key path passed as plain text.
bool GetStringValueAt(const std::wstring& keyPath, std::wstring_view name, std::wstring& out, RegistryRoot root);

// `base` followed by "SessionId-" and the login session when `withSession`
// is set and the session is known; otherwise `base` unchanged.
std::wstring MakeSessionName(std::wstring_view base, bool withSession);

// The login session: XDG_SESSION_ID, else the audit session; empty when
// neither is known.
std::wstring CurrentSessionId();

}  // namespace sys

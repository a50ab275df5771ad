/*
 * Typed access to registry values through the platform store. Strings are stored as UTF-16LE with
 * a terminating zero unit, and reads validate type, size and terminator before converting. DWORDs
 * are four little-endian bytes. Product helpers fix the key path and root: machine-wide values
 * under HKLM, per-user values under HKCU.
 */
#include "sys/registry.h"

#include <cstdlib>
#include <cctype>
#include <cstring>
#include <cwchar>

#include "platform/system_info.h"
#include "platform/text.h"
#include "sys/product.h"

namespace sys {

using platform::RegistryValue;

bool GetStringValue(std::wstring_view keyPath, std::wstring_view name, std::wstring& out, RegistryRoot root) {
  const auto value = platform::QueryRegistryValue(root, keyPath, name);
  if (!value) return false;
  if (value->type != platform::kRegSz && value->type != platform::kRegExpandSz) return false;
  const std::size_t size = value->data.size();
  // An empty value or one with half a UTF-16 unit is rejected before any conversion.
  if (size < 2 || size % 2 != 0) return false;
  if (value->data[size - 1] != 0 || value->data[size - 2] != 0) return false;  // not terminated
  std::wstring text = platform::FromUtf16Le(value->data.data(), size / 2);
  // Truncates at the first zero unit. For example, bytes {'a',0,0,0,'b',0,0,0} give four units
  // "a\0b\0", which become "a".
  text.resize(std::wcslen(text.c_str()));
  // `out` is assigned only here, so every failure above leaves the caller's preset.
  out = std::move(text);
  return true;
}

void SetStringValue(std::wstring_view keyPath, std::wstring_view name, std::wstring_view value, RegistryRoot root) {
  // The stored bytes include the zero unit, so 14 characters take (14 + 1) * 2 = 30 bytes.
  const std::string bytes = platform::ToUtf16LeBytes(value, platform::Terminator::With);
  platform::SetRegistryValue(root, keyPath, name, RegistryValue{platform::kRegSz, {bytes.begin(), bytes.end()}});
}

bool GetDwordValue(std::wstring_view keyPath, std::wstring_view name, std::uint32_t& out, RegistryRoot root) {
  const auto value = platform::QueryRegistryValue(root, keyPath, name);
  // Values of up to four bytes overwrite only their own bytes of `out`. For example, {0x31, 0x00}
  // turns a preset 0xAAAAAAAA into 0xAAAA0031.
  if (!value || value->data.size() > 4) return false;
  for (std::size_t i = 0; i < value->data.size(); ++i) {
    out = (out & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(value->data[i]) << (8 * i));
  }
  // The type is checked after the copy, so a short value of another type still changes `out` but
  // returns false.
  return value->type == platform::kRegDword;
}

void SetDwordValue(std::wstring_view keyPath, std::wstring_view name, std::uint32_t value, RegistryRoot root) {
  RegistryValue v{platform::kRegDword, {}};
  // Low byte first, so 5 is stored as {5, 0, 0, 0}.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  platform::SetRegistryValue(root, keyPath, name, v);
}

void DeleteValue(std::wstring_view keyPath, std::wstring_view name, RegistryRoot root) {
  platform::DeleteRegistryValue(root, keyPath, name);
}

std::wstring GetProductKeyPath() { return std::wstring(L"Software\\Nebrix") + L"\\" + kProductFolderName; }

std::wstring GetPermanentKeyPath() { return GetProductKeyPath() + L".Permanent"; }

bool GetTempUpdateChannel(std::wstring& out) {
  return GetStringValue(GetProductKeyPath(), L"TempUpdateChannel", out, HKLM);
}
void SetTempUpdateChannel(std::wstring_view channel) {
  SetStringValue(GetProductKeyPath(), L"TempUpdateChannel", channel, HKLM);
}
void DeleteTempUpdateChannel() { DeleteValue(GetProductKeyPath(), L"TempUpdateChannel", HKLM); }

bool GetGlobalState(std::uint32_t& out) { return GetDwordValue(GetProductKeyPath(), L"GlobalState", out, HKLM); }
void SetGlobalState(std::uint32_t state) { SetDwordValue(GetProductKeyPath(), L"GlobalState", state, HKLM); }

void SetProductString(std::wstring_view name, std::wstring_view value) {
  SetStringValue(GetProductKeyPath(), name, value, HKCU);
}
void DeleteProductValue(std::wstring_view name) { DeleteValue(GetProductKeyPath(), name, HKCU); }

bool GetStringValueAt(const std::wstring& keyPath, std::wstring_view name, std::wstring& out, RegistryRoot root) {
  return GetStringValue(keyPath, name, out, root);
}

std::wstring CurrentSessionId() { return platform::LoginSessionName(); }

std::wstring MakeSessionName(std::wstring_view base, bool withSession) {
  std::wstring name(base);
  if (!withSession) return name;
  const std::wstring session = CurrentSessionId();
  // With session "c2", "Base" becomes "BaseSessionId-c2". An empty session leaves `base`
  // unchanged.
  if (!session.empty()) name += L"SessionId-" + session;
  return name;
}

}  // namespace sys

// The registry: on Windows the real one (both roots, the 64-bit view); on
// Linux a stand-in, one SQLite database per root (HKCU under the
// roaming data folder, HKLM under <sysroot>/var/lib/registry). Key paths and
// value names compare case-insensitively; values keep their Windows type
// and raw bytes. Every call opens the database, does one thing and closes
// it; concurrent processes are serialised by SQLite's locking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum RegistryType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegistryValue {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

struct NamedRegistryValue {
  std::wstring name;  // as first written
  RegistryValue value;
};

// The database file of a root; empty when its folder cannot be determined.
std::string RegistryDatabasePath(RegistryRoot root);

// Reads a value. Nothing when the database, key or value is absent, or the
// database cannot be read (a damaged file reads as absent and is left as it
// is). Sets the last error (2 not found, 5 access denied, 13 bad data).
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::wstring_view keyPath,
                                                std::wstring_view name);

bool RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath);

// The values of a key in the order they were first written; nothing when
// the key is absent.
std::optional<std::vector<NamedRegistryValue>> ListRegistryValues(RegistryRoot root, std::wstring_view keyPath);

// Writes a value, creating the key and its parents. False on failure (an
// ordinary user writing HKLM: access denied), with the last error set.
bool SetRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name,
                      const RegistryValue& value);

// Creates the key when missing, then deletes the value; a missing value is
// not an error, so deleting from a missing key leaves an empty key.
bool DeleteRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name);

// Creates the key and its parents.
bool CreateRegistryKey(RegistryRoot root, std::wstring_view keyPath);

}  // namespace platform

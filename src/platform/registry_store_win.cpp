#include <windows.h>

#include "platform/registry_store.h"

namespace platform {
namespace {

// The 64-bit view, as the product's keys are written by the installer.
constexpr REGSAM kView = KEY_WOW64_64KEY;

HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

bool Done(LSTATUS status) {
  ::SetLastError(static_cast<DWORD>(status));
  return status == ERROR_SUCCESS;
}

// An open key, closed with the object.
class Key {
 public:
  Key(RegistryRoot root, std::wstring_view path, REGSAM access, bool create) {
    const std::wstring name(path);
    const LSTATUS status =
        create ? ::RegCreateKeyExW(RootKey(root), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access | kView,
                                   nullptr, &key_, nullptr)
               : ::RegOpenKeyExW(RootKey(root), name.c_str(), 0, access | kView, &key_);
    if (!Done(status)) key_ = nullptr;
  }
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::string RegistryDatabasePath(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name) {
  const Key key(root, keyPath, KEY_QUERY_VALUE, false);
  if (key.get() == nullptr) return std::nullopt;
  const std::wstring valueName(name);
  // A value may change between the two calls: ask again until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, size = 0;
    if (!Done(::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size))) return std::nullopt;
    RegistryValue value;
    value.type = type;
    value.data.resize(size);
    const LSTATUS status = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                              value.data.empty() ? nullptr : value.data.data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (!Done(status)) return std::nullopt;
    value.type = type;
    value.data.resize(size);
    return value;
  }
  return std::nullopt;
}

bool RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath) {
  return Key(root, keyPath, KEY_QUERY_VALUE, false).get() != nullptr;
}

std::optional<std::vector<NamedRegistryValue>> ListRegistryValues(RegistryRoot root, std::wstring_view keyPath) {
  const Key key(root, keyPath, KEY_QUERY_VALUE, false);
  if (key.get() == nullptr) return std::nullopt;
  std::vector<NamedRegistryValue> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384, type = 0, size = 0;
    LSTATUS status = ::RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return std::nullopt;
    NamedRegistryValue entry;
    entry.name.assign(name, nameLength);
    entry.value.type = type;
    entry.value.data.resize(size);
    nameLength = 16384;
    status = ::RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type,
                             entry.value.data.empty() ? nullptr : entry.value.data.data(), &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    entry.value.data.resize(size);
    values.push_back(std::move(entry));
  }
  return values;
}

bool SetRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name,
                      const RegistryValue& value) {
  const Key key(root, keyPath, KEY_SET_VALUE, true);
  if (key.get() == nullptr) return false;
  // For a string, RegSetValueExW reads the character after the data and,
  // when it is zero, stores it as well (a forgotten terminator, the system's
  // way): the data goes in a copy that ends in a character that is not, so
  // that exactly the given bytes are stored and nothing past them is read.
  std::vector<std::uint8_t> bytes = value.data;
  bytes.insert(bytes.end(), {0xFF, 0xFF});
  return Done(::RegSetValueExW(key.get(), std::wstring(name).c_str(), 0, value.type,
                               value.data.empty() ? nullptr : bytes.data(), static_cast<DWORD>(value.data.size())));
}

bool DeleteRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name) {
  const Key key(root, keyPath, KEY_SET_VALUE, true);
  if (key.get() == nullptr) return false;
  const LSTATUS status = ::RegDeleteValueW(key.get(), std::wstring(name).c_str());
  return Done(status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status);
}

bool CreateRegistryKey(RegistryRoot root, std::wstring_view keyPath) {
  return Key(root, keyPath, KEY_QUERY_VALUE, true).get() != nullptr;
}

}  // namespace platform

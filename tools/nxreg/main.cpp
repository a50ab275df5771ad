// nxreg: query and edit the registry store from the command line, in the
// manner of the Windows "reg" tool.
//
//   nxreg query  ROOT\Key\Path [/v Name]
//   nxreg add    ROOT\Key\Path /v Name /t TYPE /d Data [/f]
//   nxreg delete ROOT\Key\Path /v Name [/f]
//
// ROOT is HKCU or HKLM (or their long names). TYPE is REG_SZ,
// REG_EXPAND_SZ, REG_DWORD, REG_QWORD or REG_BINARY; numbers are decimal or
// 0x-hexadecimal, binary data is hexadecimal bytes. Exit code 0 on success,
// 1 when the key or value is absent or the change failed, 2 on bad usage.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "platform/text.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

// Exit code for bad usage; 1 is used for absent keys and values or failed changes.
constexpr int kUsage = 2;

// The parsed command line; name, type and data stay empty when their option is not given.
struct Request {
  std::string verb;
  RegistryRoot root = RegistryRoot::CurrentUser;
  std::string rootName;
  std::wstring key;
  std::optional<std::wstring> name;
  std::optional<std::string> type;
  std::optional<std::string> data;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "nxreg: %s\nusage: nxreg query ROOT\\Key [/v Name]\n"
               "       nxreg add ROOT\\Key /v Name /t TYPE /d Data\n"
               "       nxreg delete ROOT\\Key /v Name\n", problem);
  return kUsage;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "HKCU\Software\X" selects the current-user root with key "Software\X". A path without a
// backslash is taken whole as the root name with an empty key, and any other root name returns
// false.
bool SplitRoot(const std::string& path, Request& r) {
  const std::size_t slash = path.find('\\');
  const std::string root = Upper(path.substr(0, slash));
  if (root == "HKCU" || root == "HKEY_CURRENT_USER") {
    r.root = RegistryRoot::CurrentUser, r.rootName = "HKEY_CURRENT_USER";
  } else if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") {
    r.root = RegistryRoot::LocalMachine, r.rootName = "HKEY_LOCAL_MACHINE";
  } else {
    return false;
  }
  r.key = slash == std::string::npos ? L"" : platform::FromUtf8(path.substr(slash + 1));
  return true;
}

// Looks types up by upper-case name for parsing and by number for printing; REG_MULTI_SZ can be
// printed but MakeValue refuses it.
const std::map<std::string, std::uint32_t>& Types() {
  static const std::map<std::string, std::uint32_t> types = {
      {"REG_NONE", platform::kRegNone},   {"REG_SZ", platform::kRegSz},       {"REG_EXPAND_SZ", platform::kRegExpandSz},
      {"REG_BINARY", platform::kRegBinary}, {"REG_DWORD", platform::kRegDword}, {"REG_MULTI_SZ", platform::kRegMultiSz},
      {"REG_QWORD", platform::kRegQword}};
  return types;
}

std::string TypeName(std::uint32_t type) {
  for (const auto& [name, value] : Types()) {
    if (value == type) return name;
  }
  // Numbers missing from the table print as, e.g., "REG_TYPE_11".
  return "REG_TYPE_" + std::to_string(type);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes two upper-case digits with no separator, e.g. 0xAB gives "AB".
  for (std::uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

std::string Display(const RegistryValue& v) {
  std::uint64_t number = 0;
  switch (v.type) {
    case platform::kRegSz:
    case platform::kRegExpandSz: {
      // Two bytes per UTF-16 unit; the text is then cut at the first NUL, which drops the stored
      // terminator.
      std::wstring text = platform::FromUtf16Le(v.data.data(), v.data.size() / 2);
      text.resize(std::wcslen(text.c_str()));
      return platform::ToUtf8(text);
    }
    case platform::kRegDword:
    case platform::kRegQword:
      // Data whose length does not fit its type is shown as hex instead of a number.
      if (v.data.size() != (v.type == platform::kRegDword ? 4u : 8u)) return Hex(v.data);
      // Little-endian: stored bytes 01 02 00 00 build 0x201, working from the last byte down.
      for (std::size_t i = v.data.size(); i-- > 0;) number = (number << 8) | v.data[i];
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(number));
      return buffer;
    default:
      return Hex(v.data);
  }
}

void PrintValue(const std::wstring& name, const RegistryValue& v) {
  // An empty value name is the key's default value.
  std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : platform::ToUtf8(name).c_str(),
              TypeName(v.type).c_str(), Display(v).c_str());
}

int Query(const Request& r) {
  const std::string keyLine = r.rootName + (r.key.empty() ? "" : "\\" + platform::ToUtf8(r.key));
  // With /v only that value is printed; otherwise every value of the key is listed.
  if (r.name) {
    const auto value = platform::QueryRegistryValue(r.root, r.key, *r.name);
    if (!value) {
      std::fprintf(stderr, "ERROR: The system was unable to find the specified registry key or value.\n");
      return 1;
    }
    std::printf("\n%s\n", keyLine.c_str());
    PrintValue(*r.name, *value);
    std::printf("\n");
    return 0;
  }
  const auto values = platform::ListRegistryValues(r.root, r.key);
  if (!values) {
    std::fprintf(stderr, "ERROR: The system was unable to find the specified registry key or value.\n");
    return 1;
  }
  std::printf("\n%s\n", keyLine.c_str());
  for (const auto& v : *values) PrintValue(v.name, v.value);
  std::printf("\n");
  return 0;
}

std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  // Without this check, strtoull would accept "" as 0, because end then points at the terminator.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts "0x" hex, decimal, and also octal for a leading 0, so "010" is 8.
  const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
  // The explicit '-' check is needed because strtoull accepts a minus sign and wraps the result;
  // max bounds the value to the target width.
  if (errno != 0 || *end != '\0' || text[0] == '-' || n > max) return std::nullopt;
  return n;
}

std::optional<RegistryValue> MakeValue(const std::string& typeName, const std::string& data) {
  // Type names are matched case-insensitively, e.g. "reg_dword".
  const auto type = Types().find(Upper(typeName));
  if (type == Types().end()) return std::nullopt;
  RegistryValue v{type->second, {}};
  if (v.type == platform::kRegSz || v.type == platform::kRegExpandSz) {
    // Strings are stored as UTF-16LE with a terminating NUL unit.
    const std::string bytes = platform::ToUtf16LeBytes(platform::FromUtf8(data), platform::Terminator::With);
    v.data.assign(bytes.begin(), bytes.end());
  } else if (v.type == platform::kRegDword || v.type == platform::kRegQword) {
    const bool dword = v.type == platform::kRegDword;
    const auto n = ParseNumber(data, dword ? 0xFFFFFFFFull : ~0ull);
    if (!n) return std::nullopt;
    // Stored little-endian: REG_DWORD "0x1234" gives bytes 34 12 00 00.
    for (int i = 0; i < (dword ? 4 : 8); ++i) v.data.push_back(static_cast<std::uint8_t>(*n >> (8 * i)));
  } else if (v.type == platform::kRegBinary || v.type == platform::kRegNone) {
    if (data.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < data.size(); i += 2) {
      // Each digit pair goes through ParseNumber with a 0x prefix, so "0AFF" gives 0x0A, 0xFF;
      // non-hex pairs are rejected.
      const auto byte = ParseNumber("0x" + data.substr(i, 2), 0xFF);
      if (!byte) return std::nullopt;
      v.data.push_back(static_cast<std::uint8_t>(*byte));
    }
  } else {
    return std::nullopt;
  }
  return v;
}

int Finish(bool ok) {
  if (!ok) {
    // Last error 5 is reported as access denied; every other failure gets the generic message.
    std::fprintf(stderr, "ERROR: %s\n", platform::GetLastError() == 5 ? "Access is denied." : "The change failed.");
    return 1;
  }
  std::printf("The operation completed successfully.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("missing arguments");
  Request r;
  r.verb = Upper(argv[1]);
  if (!SplitRoot(argv[2], r)) return Usage("the key must start with HKCU or HKLM");
  // Options are case-insensitive and may repeat, with the last one winning; /F is accepted and
  // ignored.
  for (int i = 3; i < argc; ++i) {
    const std::string option = Upper(argv[i]);
    // Moves i past the value it consumes; at the end of the arguments it returns nothing, so /t or
    // /d given last stay unset.
    auto next = [&]() -> std::optional<std::string> { return i + 1 < argc ? std::optional(std::string(argv[++i])) : std::nullopt; };
    if (option == "/V") {
      auto v = next();
      if (!v) return Usage("/v needs a name");
      r.name = platform::FromUtf8(*v);
    } else if (option == "/VE") {
      // /ve selects the default value by its empty name.
      r.name = L"";
    } else if (option == "/T") {
      r.type = next();
    } else if (option == "/D") {
      r.data = next();
    } else if (option != "/F") {
      return Usage(("unknown option " + std::string(argv[i])).c_str());
    }
  }
  // Only a query may name just a root.
  if (r.key.empty() && r.verb != "QUERY") return Usage("a key path is needed");

  if (r.verb == "QUERY") return Query(r);
  if (r.verb == "ADD") {
    // ADD without /v creates the key alone.
    if (!r.name) return Finish(platform::CreateRegistryKey(r.root, r.key));
    // Without /t and /d, the value is an empty REG_SZ.
    const auto value = MakeValue(r.type.value_or("REG_SZ"), r.data.value_or(""));
    if (!value) return Usage("bad /t type or /d data");
    return Finish(platform::SetRegistryValue(r.root, r.key, *r.name, *value));
  }
  if (r.verb == "DELETE") {
    if (!r.name) return Usage("/v is needed");
    return Finish(platform::DeleteRegistryValue(r.root, r.key, *r.name));
  }
  return Usage("the verb is query, add or delete");
}

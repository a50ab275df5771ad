/*
 * Produces 32-hex-digit identifiers that are kept as 38-byte braced GUID text files in the roaming
 * application data folder. Reads go through ReadExactly, so a file of any other size counts as
 * absent, and DigitsOfGuid then strips braces and dashes. The installation id is created on first
 * use from a random version 4 GUID and written atomically, while the client id is only read. When
 * nothing usable exists, each getter returns a fixed all-F or all-E id instead of failing.
 */
#include "sys/client_ids.h"

#include <cstdio>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/path.h"
#include "platform/random.h"
#include "platform/text.h"
#include "sys/product.h"

namespace sys {
namespace {

// Braced GUID text: 32 hex digits, 4 dashes and 2 braces.
constexpr std::size_t kGuidFileSize = 38;

// The file is single-byte text in the system's code page: 32 bytes remain
// of a good one.
std::wstring DigitsOfGuid(const std::string& guid) {
  std::string digits;
  for (char c : guid) {
    if (c != '{' && c != '}' && c != '-') digits += c;
  }
  // A 38-byte text with one stray character keeps 33 characters here and gives an empty result. An
  // example is a leading x in place of the closing brace.
  return digits.size() == 32 ? platform::FromSystemCodePage(digits) : std::wstring();
}

std::string NewGuidText() {
  unsigned char b[16];
  if (!platform::RandomBytes(b, sizeof b)) return {};
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 38 characters plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// Reads the whole file when it is a regular file of exactly `size` bytes.
std::optional<std::string> ReadExactly(const std::string& path, std::size_t size) {
  auto content = platform::ReadWholeFile(path, size);
  if (!content || content->size() != size) return std::nullopt;
  return content;
}

}  // namespace

std::wstring GetClientUid() {
  std::string guid = "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
  const std::wstring roaming = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
  if (!roaming.empty()) {
    const std::string path = platform::ToUtf8(platform::JoinPath({roaming, kCompanyFolderName, L"ui"}));
    if (const auto content = ReadExactly(path, kGuidFileSize)) guid = *content;
  }
  return DigitsOfGuid(guid);
}

std::wstring GetOrCreateInstallationUid() {
  const std::wstring roaming = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
  if (!roaming.empty()) {
    const std::wstring folder = platform::JoinPath(roaming, kCompanyFolderName);
    const std::string path = platform::ToUtf8(platform::JoinPath(folder, L"ui_nxd2"));
    if (const auto existing = ReadExactly(path, kGuidFileSize)) return DigitsOfGuid(*existing);
    const std::string guid = NewGuidText();
    // A failed random read leaves guid empty, which the size check rejects before any folder is
    // made.
    if (guid.size() == kGuidFileSize && platform::CreateDirectories(folder) && platform::ReplaceFileAtomically(path, guid)) {
      return DigitsOfGuid(guid);
    }
  }
  return DigitsOfGuid("{EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE}");
}

std::wstring NewGuidDigits() { return DigitsOfGuid(NewGuidText()); }

std::wstring NewBracedGuid() { return platform::FromUtf8(NewGuidText()); }

}  // namespace sys

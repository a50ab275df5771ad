#include "sys/client_ids.h"

#include <fstream>
#include <iterator>

#include "platform/known_folders.h"
#include "platform/text.h"
#include "sys/product.h"

namespace sys {
namespace {

constexpr std::size_t kGuidFileSize = 38;

std::wstring StripGuid(const std::string& guid) {
  std::wstring digits;
  for (char c : guid) {
    if (c != '{' && c != '}' && c != '-') digits += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return digits.size() == 32 ? digits : std::wstring();
}

}  // namespace

std::wstring GetClientUid() {
  std::string guid = "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}";
  const std::wstring roaming = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
  if (!roaming.empty()) {
    std::ifstream file(platform::ToUtf8(roaming + L"/" + kCompanyFolderName + L"/ui"), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.good() || file.eof()) {
      if (content.size() == kGuidFileSize) guid = content;
    }
  }
  return StripGuid(guid);
}

}  // namespace sys

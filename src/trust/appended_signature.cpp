#include "trust/appended_signature.h"

namespace trust {

SignatureParts SplitSignedImage(std::string_view image) {
  SignatureParts parts;
  if (image.size() < kSignatureMagic.size() ||
      image.substr(image.size() - kSignatureMagic.size()) != kSignatureMagic) {
    return parts;
  }
  parts.layout = SignatureLayout::Malformed;
  const std::size_t available = image.size() - kSignatureMagic.size();
  if (available < kTrailerSize) return parts;
  const std::string_view trailer = image.substr(available - kTrailerSize, kTrailerSize);
  if (static_cast<std::uint8_t>(trailer[2]) != kPkcs7IdType) return parts;
  std::uint64_t length = 0;
  for (int i = 8; i < 12; ++i) length = (length << 8) | static_cast<std::uint8_t>(trailer[i]);
  const std::size_t beforeTrailer = available - kTrailerSize;
  if (length == 0 || length > beforeTrailer) return parts;
  parts.layout = SignatureLayout::Signed;
  parts.content = image.substr(0, beforeTrailer - length);
  parts.signature = image.substr(beforeTrailer - length, length);
  return parts;
}

std::string MakeSignatureSuffix(std::string_view derSignature) {
  std::string suffix(derSignature);
  std::string trailer(kTrailerSize, '\0');
  trailer[2] = static_cast<char>(kPkcs7IdType);
  const auto length = static_cast<std::uint32_t>(derSignature.size());
  for (int i = 0; i < 4; ++i) trailer[8 + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  suffix += trailer;
  suffix += kSignatureMagic;
  return suffix;
}

}  // namespace trust

/*
 * Finds and builds the signature suffix appended to a file: content, DER signature, 12-byte
 * trailer, magic text. LocateSignature checks the magic, the id type and the length against the
 * file before it reports offsets, and SplitSignedImage turns those offsets into views of an
 * in-memory image.
 */
#include "trust/appended_signature.h"

namespace trust {

SignatureLocation LocateSignature(std::uint64_t fileSize, std::string_view tail) {
  SignatureLocation location;
  if (tail.size() < kSignatureMagic.size() || tail.substr(tail.size() - kSignatureMagic.size()) != kSignatureMagic) {
    return location;
  }
  location.layout = SignatureLayout::Malformed;
  // Below 40 bytes neither the 12-byte trailer nor the 28-byte magic fits.
  if (tail.size() < kTailSize || fileSize < kTailSize) return location;
  const std::string_view trailer = tail.substr(tail.size() - kTailSize, kTrailerSize);
  if (static_cast<std::uint8_t>(trailer[2]) != kPkcs7IdType) return location;
  std::uint64_t length = 0;
  for (int i = 8; i < 12; ++i) length = (length << 8) | static_cast<std::uint8_t>(trailer[i]);
  // fileSize is at least kTailSize here, so this cannot wrap.
  const std::uint64_t beforeTrailer = fileSize - kTailSize;
  if (length == 0 || length > beforeTrailer || length > kMaximumSignatureSize) return location;
  location.layout = SignatureLayout::Signed;
  // Example: a 5040-byte file with length 1000 gives beforeTrailer 5000, so the content is bytes 0
  // to 3999 and the signature bytes 4000 to 4999.
  location.contentLength = beforeTrailer - length;
  location.signatureLength = length;
  return location;
}

SignatureParts SplitSignedImage(std::string_view image) {
  // An image no longer than kTailSize is passed whole as its own tail.
  const std::string_view tail = image.substr(image.size() > kTailSize ? image.size() - kTailSize : 0);
  const SignatureLocation location = LocateSignature(image.size(), tail);
  SignatureParts parts;
  parts.layout = location.layout;
  if (location.layout == SignatureLayout::Signed) {
    parts.content = image.substr(0, location.contentLength);
    parts.signature = image.substr(location.contentLength, location.signatureLength);
  }
  return parts;
}

std::string MakeSignatureSuffix(std::string_view derSignature) {
  std::string suffix(derSignature);
  std::string trailer(kTrailerSize, '\0');
  trailer[2] = static_cast<char>(kPkcs7IdType);
  const auto length = static_cast<std::uint32_t>(derSignature.size());
  // The length goes into trailer bytes 8 to 11, most significant first, as LocateSignature reads
  // it back.
  for (int i = 0; i < 4; ++i) trailer[8 + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  suffix += trailer;
  suffix += kSignatureMagic;
  return suffix;
}

}  // namespace trust

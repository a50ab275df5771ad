// The layout of a package signature on Linux, as signed kernel modules carry
// it: the content, a DER PKCS#7 (CMS) detached signature over the content,
// a 12-byte trailer whose last four bytes hold the signature's length (big
// endian), and the magic text "~Module signature appended~\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trust {

inline constexpr std::string_view kSignatureMagic = "~Module signature appended~\n";
inline constexpr std::size_t kTrailerSize = 12;
inline constexpr std::uint8_t kPkcs7IdType = 2;

enum class SignatureLayout {
  Signed,     // content and signature located
  Unsigned,   // no magic at the end
  Malformed,  // magic present, trailer unusable (lengths outside the file, wrong id type)
};

struct SignatureParts {
  SignatureLayout layout = SignatureLayout::Unsigned;
  std::string_view content;    // valid only when Signed
  std::string_view signature;  // DER; valid only when Signed
};

// Signatures are a few kilobytes; a larger length is taken for damage.
inline constexpr std::uint64_t kMaximumSignatureSize = 1 << 20;
// How many bytes at the end of a file LocateSignature needs.
inline constexpr std::size_t kTailSize = 12 + 28;

struct SignatureLocation {
  SignatureLayout layout = SignatureLayout::Unsigned;
  std::uint64_t contentLength = 0;    // the signature starts here
  std::uint64_t signatureLength = 0;
};

// Locates the signature of a file of `fileSize` bytes from its last bytes
// (`tail`: at most kTailSize of them). Every length is checked against the
// file before it is used.
SignatureLocation LocateSignature(std::uint64_t fileSize, std::string_view tail);

// The same for a whole file image held in memory.
SignatureParts SplitSignedImage(std::string_view image);

// The bytes to append after the content for the DER signature given.
std::string MakeSignatureSuffix(std::string_view derSignature);

}  // namespace trust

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

// Locates the parts inside `image` (the whole file). Every length is checked
// against the file before it is used.
SignatureParts SplitSignedImage(std::string_view image);

// The bytes to append after the content for the DER signature given.
std::string MakeSignatureSuffix(std::string_view derSignature);

}  // namespace trust

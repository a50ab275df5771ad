// Whether a downloaded package carries an intact signature by a trusted
// code-signing certificate (the appended-signature layout of
// appended_signature.h), with the verdicts in the WinVerifyTrust code space.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace trust {

inline constexpr std::uint32_t kTrustOk = 0;
inline constexpr std::uint32_t kTrustNoSignature = 0x800B0100;         // TRUST_E_NOSIGNATURE
inline constexpr std::uint32_t kTrustProviderUnknown = 0x800B0001;     // TRUST_E_PROVIDER_UNKNOWN
inline constexpr std::uint32_t kTrustSubjectFormUnknown = 0x800B0003;  // TRUST_E_SUBJECT_FORM_UNKNOWN
inline constexpr std::uint32_t kTrustSubjectNotTrusted = 0x800B0004;   // TRUST_E_SUBJECT_NOT_TRUSTED
inline constexpr std::uint32_t kTrustExplicitDistrust = 0x800B0111;    // TRUST_E_EXPLICIT_DISTRUST
inline constexpr std::uint32_t kTrustBadDigest = 0x80096010;           // TRUST_E_BAD_DIGEST
inline constexpr std::uint32_t kCertExpired = 0x800B0101;              // CERT_E_EXPIRED
inline constexpr std::uint32_t kCertUntrustedRoot = 0x800B0109;        // CERT_E_UNTRUSTEDROOT
inline constexpr std::uint32_t kCertChaining = 0x800B010A;             // CERT_E_CHAINING
inline constexpr std::uint32_t kCertWrongUsage = 0x800B0110;           // CERT_E_WRONG_USAGE
inline constexpr std::uint32_t kBadAlgorithm = 0x80090008;             // NTE_BAD_ALGID: a weak signature in the chain
inline constexpr std::uint32_t kCertSignature = 0x80096004;            // TRUST_E_CERT_SIGNATURE
inline constexpr std::uint32_t kCryptBadMessage = 0x8009200D;          // CRYPT_E_UNEXPECTED_MSG_TYPE
inline constexpr std::uint32_t kCryptAsn1BadTag = 0x8009310B;          // CRYPT_E_ASN1_BADTAG

// Where trust comes from: the system store plus these PEM files (either
// may be empty).
struct SignatureTrust {
  std::string anchorsPem;     // PEM text of extra trusted roots
  std::string distrustedPem;  // PEM text of certificates refused wherever they appear
  bool systemStore = true;
};

struct TrustVerdict {
  std::uint32_t result = kTrustNoSignature;  // 0: signed, intact, trusted signer
  std::uint32_t lastError = 0;               // the last error left with the result
};

// Checks the file. Never throws; every failure is a verdict.
TrustVerdict CheckEmbeddedSignature(const std::string& path, const SignatureTrust& trust);
// The same for a file open already (read through it, never opened again).
TrustVerdict CheckEmbeddedSignature(const platform::File& file, const SignatureTrust& trust);

// The log line for a verdict about `path`.
std::wstring DescribeVerdict(const std::wstring& path, const TrustVerdict& verdict);

// True exactly when the file is signed, intact and its signer trusted;
// writes the verdict's line to the setup log.
bool VerifyEmbeddedSignature(const std::wstring& path, const SignatureTrust& trust);

// The same for a verdict reached otherwise (from a stream of the file's
// bytes): the last error, the log line, and whether to accept the file.
bool AcceptVerdict(const std::wstring& path, const TrustVerdict& verdict);

}  // namespace trust

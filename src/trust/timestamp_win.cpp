/*
 * Checks the RFC 3161 token that Authenticode keeps among a signer's unauthenticated attributes,
 * and yields the token's time as a FILETIME. ValidTimestamp decodes the token with CryptMsg, reads
 * the signed TSTInfo through ReadTimestampInfo, and requires its imprint to be the hash of the
 * signer's EncryptedHash. It then finds the token's signer among the certificates the token
 * carries, verifies the token's signature and its messageDigest attribute, and lastly has
 * CheckChain judge that certificate for time-stamping usage at the stamped time. The unique_ptr
 * aliases close messages and stores and free certificate contexts on every return path.
 */
#include "trust/timestamp_win.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "trust/chain_win.h"
#include "trust/timestamp_info.h"

namespace trust {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kTimestampAttribute[] = "1.3.6.1.4.1.311.3.3.1";  // an RFC 3161 token, as Authenticode carries it
constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";
constexpr char kTimestampUsage[] = "1.3.6.1.5.5.7.3.8";

struct MessageClose {
  void operator()(HCRYPTMSG m) const { ::CryptMsgClose(m); }
};
using Message = std::unique_ptr<void, MessageClose>;
struct StoreClose {
  void operator()(HCERTSTORE s) const { ::CertCloseStore(s, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;
struct CertificateFree {
  void operator()(PCCERT_CONTEXT c) const { ::CertFreeCertificateContext(c); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

std::string_view View(const CRYPT_DATA_BLOB& blob) {
  return {reinterpret_cast<const char*>(blob.pbData), blob.cbData};
}

// Only an attribute with exactly one value counts; one that carries several values is treated as
// absent.
const CRYPT_ATTR_BLOB* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
  for (DWORD i = 0; i < attributes.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& a = attributes.rgAttr[i];
    if (a.pszObjId && std::strcmp(a.pszObjId, oid) == 0 && a.cValue == 1) return &a.rgValue[0];
  }
  return nullptr;
}

// A parameter of the message as bytes; empty when it has none.
std::string Parameter(HCRYPTMSG message, DWORD type) {
  // Two calls: the first asks for the size and the second fills the buffer. The size it returns
  // may be smaller, hence the resize.
  DWORD size = 0;
  if (!::CryptMsgGetParam(message, type, 0, nullptr, &size) || size == 0) return {};
  std::string out(size, '\0');
  if (!::CryptMsgGetParam(message, type, 0, out.data(), &size)) return {};
  out.resize(size);
  return out;
}

// The system's name of a hash algorithm, by its object identifier (dotted,
// or the DER bytes a TSTInfo carries); null for any other.
LPCWSTR HashName(std::string_view oid) {
  static const struct {
    const char* dotted;
    std::string_view der;
    LPCWSTR name;
  } kHashes[] = {
      {"1.3.14.3.2.26", std::string_view("\x2b\x0e\x03\x02\x1a", 5), L"SHA1"},
      {"2.16.840.1.101.3.4.2.1", std::string_view("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9), L"SHA256"},
      {"2.16.840.1.101.3.4.2.2", std::string_view("\x60\x86\x48\x01\x65\x03\x04\x02\x02", 9), L"SHA384"},
      {"2.16.840.1.101.3.4.2.3", std::string_view("\x60\x86\x48\x01\x65\x03\x04\x02\x03", 9), L"SHA512"},
  };
  // Matching both spellings lets a signer's dotted pszObjId and a TSTInfo's raw OID bytes share
  // one table.
  for (const auto& h : kHashes) {
    if (oid == h.dotted || oid == h.der) return h.name;
  }
  return nullptr;
}

std::string Hash(LPCWSTR algorithm, std::string_view data) {
  // 64 bytes hold the largest digest listed, SHA512. An unknown algorithm or a failed hash gives
  // an empty string, which differs from any non-empty digest.
  BYTE out[64];
  DWORD size = sizeof out;
  if (algorithm == nullptr ||
      !::CryptHashCertificate2(algorithm, 0, nullptr, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size()), out, &size)) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

// The token signer's authenticated attributes vouch for the content
// through its digest; with none, the signature covers the content itself.
bool DigestMatches(HCRYPTMSG message, std::string_view content) {
  // With no authenticated attributes, the token's signature is over the content itself, and the
  // signature check in ValidTimestamp covers that case.
  const std::string attributes = Parameter(message, CMSG_SIGNER_AUTH_ATTR_PARAM);
  if (attributes.empty()) return true;
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  const CRYPT_ATTR_BLOB* digest = FindAttribute(*list, kMessageDigest);
  const std::string signerInfo = Parameter(message, CMSG_SIGNER_INFO_PARAM);
  if (digest == nullptr || signerInfo.empty()) return false;
  const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data());
  std::string_view octets = View(*digest);  // DER: an OCTET STRING
  // Only the short DER form is accepted: tag 0x04, then a one-byte length equal to the rest, e.g.
  // 04 20 and 32 bytes for SHA256.
  if (octets.size() < 2 || octets[0] != 0x04 || static_cast<unsigned char>(octets[1]) != octets.size() - 2) {
    return false;
  }
  octets.remove_prefix(2);
  // The digest is computed under the token signer's own digest algorithm, named by its dotted OID.
  const std::string computed = Hash(info->HashAlgorithm.pszObjId ? HashName(info->HashAlgorithm.pszObjId) : nullptr,
                                    content);
  return !computed.empty() && computed == octets;
}

FILETIME FileTimeOf(std::int64_t unixSeconds) {
  // FILETIME counts 100-nanosecond ticks from 1601-01-01, which is 11644473600 seconds before
  // 1970. E.g. 1590969600 becomes 13235443200 seconds, or 132354432000000000 ticks, split into low
  // and high 32-bit halves.
  const auto ticks = static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

std::optional<FILETIME> ValidTimestamp(const CMSG_SIGNER_INFO& signer, const SignatureTrust& trust) {
  const CRYPT_ATTR_BLOB* token = FindAttribute(signer.UnauthAttrs, kTimestampAttribute);
  if (token == nullptr) return std::nullopt;
  const Message message(::CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr));
  // TRUE marks this single update as the whole token.
  if (!message || !::CryptMsgUpdate(message.get(), token->pbData, token->cbData, TRUE)) return std::nullopt;

  // What was stamped: this signature's value, hashed.
  const std::string wrapped = Parameter(message.get(), CMSG_CONTENT_PARAM);
  // Wine gives the TSTInfo still in the OCTET STRING that carries it inside
  // the message; Windows unwrapped.
  const std::string_view content = WithoutOctetStringWrapper(wrapped);
  const auto info = ReadTimestampInfo(content);
  // The stamp must cover this very signature: its imprint must equal the hash of the signer's
  // EncryptedHash, under the imprint's own algorithm.
  if (!info || Hash(HashName(info->hashOid), View(signer.EncryptedHash)) != info->imprint) return std::nullopt;

  // Who stamped it: the token's signer, found among its certificates.
  const std::string certInfo = Parameter(message.get(), CMSG_SIGNER_CERT_INFO_PARAM);
  // CERT_STORE_PROV_MSG exposes the certificates carried inside the token; they hold the
  // authority, and the same store goes to CheckChain.
  const Store certificates(::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.get()));
  if (certInfo.empty() || !certificates) return std::nullopt;
  // The signer's CERT_INFO names issuer and serial number, and the lookup picks the authority by
  // them.
  const Certificate authority(::CertGetSubjectCertificateFromStore(
      certificates.get(), kEncoding, reinterpret_cast<PCERT_INFO>(const_cast<char*>(certInfo.data()))));
  // The signature is verified before the content digest, and both must hold.
  if (!authority ||
      !::CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, authority->pCertInfo) ||
      !DigestMatches(message.get(), content)) {
    return std::nullopt;
  }
  const FILETIME when = FileTimeOf(info->genTime);
  // The authority's chain is checked for time-stamping usage with the stamped time as its
  // reference; any result but kTrustOk rejects the token.
  if (CheckChain(authority.get(), certificates.get(), kTimestampUsage, &when, trust) != kTrustOk) return std::nullopt;
  return when;
}

}  // namespace trust

/*
 * Turns a trust verdict into a setup-log line and an accept-or-refuse decision.
 * VerifyEmbeddedSignature checks a file by path and passes the verdict to AcceptVerdict, which
 * stores the verdict's last error, logs its line and accepts only kTrustOk.
 */
#include "trust/signature_verification.h"

#include "diag_core/setup_log.h"
#include "platform/format.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace trust {

std::wstring DescribeVerdict(const std::wstring& path, const TrustVerdict& v) {
  using platform::Format;
  switch (v.result) {
    case kTrustOk:
      return Format(L"VerifyEmbeddedSignature: The file \"%s\" is signed and the signature was verified.", path);
    case kTrustNoSignature:
      // A missing signature, an unknown form or an unknown provider reads as unsigned. Any other
      // last error gets the unknown-error line: a read fault leaves lastError 30 and logs 0x1e.
      if (v.lastError == kTrustNoSignature || v.lastError == kTrustSubjectFormUnknown ||
          v.lastError == kTrustProviderUnknown) {
        return Format(L"VerifyEmbeddedSignature: The file \"%s\" is not signed. Error: 0x%x.", path, v.lastError);
      }
      return Format(L"VerifyEmbeddedSignature: An unknown error 0x%x occurred trying to verify the signature of "
                    L"the \"%s\" file.",
                    v.lastError, path);
    case kTrustExplicitDistrust:
      return L"VerifyEmbeddedSignature: The signature is present, but specifically disallowed.";
    case 0x80092026:
      return L"VerifyEmbeddedSignature: The hash representing the subject or the publisher wasn't explicitly "
             L"trusted by the admin and admin policy has disabled user trust. No signature, publisher or timestamp "
             L"errors.";
    case kTrustSubjectNotTrusted:
      return L"VerifyEmbeddedSignature: The signature is present, but not trusted.";
    // Other results print the result code, not lastError.
    default:
      return Format(L"VerifyEmbeddedSignature for file '%s': Error is: 0x%x.", path, v.result);
  }
}

bool VerifyEmbeddedSignature(const std::wstring& path, const SignatureTrust& trust) {
  // The check takes the path as UTF-8; the wide path is kept for the log line.
  return AcceptVerdict(path, CheckEmbeddedSignature(platform::ToUtf8(path), trust));
}

bool AcceptVerdict(const std::wstring& path, const TrustVerdict& verdict) {
  platform::SetLastError(verdict.lastError);
  diag::Log(L"%s", DescribeVerdict(path, verdict));
  // Only the result decides acceptance; lastError only reaches the last error and the log.
  return verdict.result == kTrustOk;
}

}  // namespace trust

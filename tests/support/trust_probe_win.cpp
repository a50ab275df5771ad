// nxtrust.exe: the Windows build's signature gate and token protection, for
// the tests under Wine (tests/windows/test_trust.py).
//
//   nxtrust.exe verify FILE [--anchors A.pem] [--distrusted D.pem] [--handle]
//       prints "result=0x<hex> lastError=0x<hex>" and the log line of the
//       verdict; --handle checks through an open handle instead of the path
//   nxtrust.exe disallow CERT.pem    puts the certificate in the user's Disallowed store
//   nxtrust.exe allow CERT.pem       takes it out again
//   nxtrust.exe protect TOKEN        prints the protected text
//   nxtrust.exe unprotect TEXT       prints the token
//   (protection failures print "error=<text>" and exit with 1)
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/pem_win.h"
#include "platform/text.h"
#include "trust/signature_verification.h"
#include "trust/token_protection.h"

namespace {

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string PemFile(const std::string& path) { return platform::ReadWholeFile(path, 1 << 20).value_or(""); }

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Puts the certificates of a PEM file in the user's Disallowed store, or
// takes them out; 0 when that was done.
int Disallow(const std::string& pemPath, bool add) {
  const HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Disallowed");
  if (store == nullptr) return 1;
  int result = 0;
  for (const std::string& der : platform::DecodePemCertificates(PemFile(pemPath))) {
    const auto* bytes = reinterpret_cast<const BYTE*>(der.data());
    if (add) {
      if (!::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes, static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        result = 1;
      }
      continue;
    }
    // The store keeps each certificate under its thumbprint in the registry;
    // Wine does not carry a deletion through the store to it.
    const PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, bytes, static_cast<DWORD>(der.size()));
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (wanted == nullptr || !::CertGetCertificateContextProperty(wanted, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
      result = 1;
    } else {
      wchar_t key[128] = L"Software\\Microsoft\\SystemCertificates\\Disallowed\\Certificates\\";
      for (DWORD i = 0; i < size; ++i) std::swprintf(key + std::wcslen(key), 3, L"%02X", hash[i]);
      const LSTATUS deleted = ::RegDeleteKeyW(HKEY_CURRENT_USER, key);
      if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) result = 1;
    }
    if (wanted) ::CertFreeCertificateContext(wanted);
  }
  ::CertCloseStore(store, 0);
  return result;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::ToUtf8(wargv[i]));
  if (args.size() < 2) return 2;
  if (args[0] == "disallow" || args[0] == "allow") return Disallow(args[1], args[0] == "disallow");
  if (args[0] == "verify") {
    trust::SignatureTrust trust;
    bool handle = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--anchors" && i + 1 < args.size()) trust.anchorsPem = PemFile(args[++i]);
      else if (args[i] == "--distrusted" && i + 1 < args.size()) trust.distrustedPem = PemFile(args[++i]);
      else if (args[i] == "--handle") handle = true;
    }
    trust::TrustVerdict verdict;
    if (handle) {
      const platform::File file = platform::OpenFile(args[1], platform::kOpenRead);
      verdict = trust::CheckEmbeddedSignature(file, trust);
    } else {
      verdict = trust::CheckEmbeddedSignature(args[1], trust);
    }
    Print("result=" + Hex(verdict.result) + " lastError=" + Hex(verdict.lastError));
    Print(platform::ToUtf8(trust::DescribeVerdict(platform::FromUtf8(args[1]), verdict)));
    return 0;
  }
  std::wstring error;
  const std::string out = args[0] == "protect" ? trust::ProtectToken(args[1], error) : trust::UnprotectToken(args[1], error);
  if (!error.empty()) {
    Print("error=" + platform::ToUtf8(error));
    return 1;
  }
  Print(out);
  return 0;
}

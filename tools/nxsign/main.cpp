// nxsign: signs a package in the appended-signature layout, or verifies one
// with the program's own verifier.
//
//   nxsign sign --cert CERT.pem --key KEY.pem [--chain CERTS.pem] FILE [OUT]
//   nxsign verify FILE
//
// "sign" appends a detached CMS signature (SHA-256, no signed attributes)
// with its trailer to FILE, or writes the signed copy to OUT. "verify" uses
// the trust of the service configuration (NEBRIX_SERVICE_CONFIG), prints
// the verdict and exits 0 only for a signed, intact file by a trusted signer.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "app/services.h"
#include "trust/appended_signature.h"
#include "trust/signature_verification.h"

namespace {

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "nxsign: %s\nusage: nxsign sign --cert CERT.pem --key KEY.pem [--chain CERTS.pem] FILE [OUT]\n"
               "       nxsign verify FILE\n",
               problem.c_str());
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "nxsign: %s\n", what.c_str());
  ERR_print_errors_fp(stderr);
  return 1;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

int Sign(const std::string& certPath, const std::string& keyPath, const std::string& chainPath,
         const std::string& in, const std::string& out) {
  std::string content;
  if (!ReadFile(in, content)) return Fail("cannot read " + in);
  if (trust::SplitSignedImage(content).layout != trust::SignatureLayout::Unsigned) {
    return Fail(in + " already carries a signature");
  }
  BIO* certBio = BIO_new_file(certPath.c_str(), "r");
  X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(certBio);
  BIO* keyBio = BIO_new_file(keyPath.c_str(), "r");
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(keyBio);
  if (!cert || !key) return Fail("cannot read the certificate or the key");
  STACK_OF(X509)* chain = sk_X509_new_null();
  if (!chainPath.empty()) {
    BIO* chainBio = BIO_new_file(chainPath.c_str(), "r");
    while (X509* c = chainBio ? PEM_read_bio_X509(chainBio, nullptr, nullptr, nullptr) : nullptr) sk_X509_push(chain, c);
    BIO_free(chainBio);
    ERR_clear_error();  // the end of the PEM file
  }

  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, chain, nullptr, flags);
  const bool signedOk = cms && CMS_add1_signer(cms, cert, key, EVP_sha256(), flags | CMS_NOATTR) &&
                        CMS_final(cms, data, nullptr, flags) == 1;
  unsigned char* der = nullptr;
  const int derLength = signedOk ? i2d_CMS_ContentInfo(cms, &der) : -1;
  CMS_ContentInfo_free(cms);
  BIO_free(data);
  sk_X509_pop_free(chain, X509_free);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (derLength <= 0) return Fail("signing failed");

  const std::string suffix = trust::MakeSignatureSuffix(std::string_view(reinterpret_cast<char*>(der), derLength));
  OPENSSL_free(der);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << content << suffix;
  file.close();
  if (!file) return Fail("cannot write " + out);
  return 0;
}

int Verify(const std::string& path) {
  trust::SignatureTrust trust;
  try {
    trust = app::MakeServices(app::LoadServiceConfig()).signatureTrust;
  } catch (const app::ServiceConfigError& e) {
    return Fail(e.what());
  }
  const trust::TrustVerdict verdict = trust::CheckEmbeddedSignature(path, trust);
  std::printf("%s\n", platform::ToUtf8(trust::DescribeVerdict(platform::FromUtf8(path), verdict)).c_str());
  return verdict.result == trust::kTrustOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("missing verb");
  if (args[0] == "verify") return args.size() == 2 ? Verify(args[1]) : Usage("verify takes one file");
  if (args[0] != "sign") return Usage("the verb is sign or verify");
  std::string cert, key, chain;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "--cert" || args[i] == "--key" || args[i] == "--chain") && i + 1 < args.size()) {
      (args[i] == "--cert" ? cert : args[i] == "--key" ? key : chain) = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (cert.empty() || key.empty() || files.empty() || files.size() > 2) return Usage("sign needs --cert, --key and a file");
  return Sign(cert, key, chain, files[0], files.size() == 2 ? files[1] : files[0]);
}

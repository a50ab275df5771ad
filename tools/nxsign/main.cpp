// nxsign: signs a package in the appended-signature layout, or verifies one
// with the program's own verifier.
//
//   nxsign sign --cert CERT.pem --key KEY.pem [--chain CERTS.pem]
//               [--tsa-cert TSA.pem --tsa-key TSA.key [--tsa-time UNIX-TIME]] FILE [OUT]
//   nxsign verify FILE
//
// "sign" appends a detached CMS signature (SHA-256, no signed attributes)
// with its trailer to FILE, or writes the signed copy to OUT. With a
// time-stamping authority's certificate and key it also stamps the
// signature (an RFC 3161 token in an unsigned attribute), at the time given
// or now. "verify" uses
// the trust of the service configuration (NEBRIX_SERVICE_CONFIG), prints
// the verdict and exits 0 only for a signed, intact file by a trusted signer.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ts.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "app/services.h"
#include "trust/appended_signature.h"
#include "trust/signature_verification.h"

namespace {

// Exit code 2 for bad usage; Fail uses 1.
int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "nxsign: %s\nusage: nxsign sign --cert CERT.pem --key KEY.pem [--chain CERTS.pem]\n"
               "                   [--tsa-cert TSA.pem --tsa-key TSA.key [--tsa-time UNIX-TIME]] FILE [OUT]\n"
               "       nxsign verify FILE\n",
               problem.c_str());
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "nxsign: %s\n", what.c_str());
  // Also empties OpenSSL's error queue, so the reason for the failure is shown.
  ERR_print_errors_fp(stderr);
  return 1;
}

// Reads the whole file as bytes; false when it cannot be opened or a read error occurs.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Returns the first PEM certificate, or null when the file is missing or holds none; the caller
// frees it.
X509* ReadCertificate(const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return cert;
}

EVP_PKEY* ReadKey(const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  return key;
}

// The authority that stamps a signature, and the time it says.
struct Stamper {
  std::string cert, key;
  long time = 0;
};

// Replaces the clock of the time-stamp response with the fixed time that data points to; returning
// 1 reports success.
int StampTime(TS_RESP_CTX*, void* data, long* seconds, long* microseconds) {
  *seconds = *static_cast<long*>(data);
  *microseconds = 0;
  return 1;
}

// An RFC 3161 token over the signer's signature value, added to it as the
// unsigned attribute verifiers look for.
bool AddTimestamp(CMS_ContentInfo* cms, const Stamper& stamper) {
  // Sign adds exactly one signer, so the first is the one to stamp.
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
  X509* cert = ReadCertificate(stamper.cert);
  EVP_PKEY* key = ReadKey(stamper.key);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The token's message imprint is the SHA-256 of the signature value, which is what ties the
  // stamp to this signature.
  SHA256(value->data, static_cast<std::size_t>(value->length), digest);
  TS_REQ* request = TS_REQ_new();
  TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
  X509_ALGOR* algorithm = X509_ALGOR_new();
  X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint, algorithm);  // copies it
  X509_ALGOR_free(algorithm);
  TS_MSG_IMPRINT_set_msg(imprint, digest, sizeof digest);
  TS_REQ_set_version(request, 1);
  TS_REQ_set_msg_imprint(request, imprint);
  // Asks for the authority's certificate to be included in the token.
  TS_REQ_set_cert_req(request, 1);
  BIO* requestBio = BIO_new(BIO_s_mem());
  // The response is built from the DER request written into this memory BIO.
  i2d_TS_REQ_bio(requestBio, request);

  TS_RESP_CTX* context = TS_RESP_CTX_new();
  // The response context needs a default policy; the flag 1 accepts the dotted numeric form only.
  ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.58888.1", 1);
  long time = stamper.time;
  bool added = false;
  // Every setup step must succeed before a response is made; otherwise added stays false and only
  // the cleanup runs.
  if (cert && key && context && TS_RESP_CTX_set_signer_cert(context, cert) && TS_RESP_CTX_set_signer_key(context, key) &&
      TS_RESP_CTX_set_def_policy(context, policy) && TS_RESP_CTX_add_md(context, EVP_sha256()) &&
      TS_RESP_CTX_set_signer_digest(context, EVP_sha256())) {
    // time is a local copy that outlives the callback's use inside TS_RESP_create_response.
    TS_RESP_CTX_set_time_cb(context, StampTime, &time);
    TS_RESP* response = TS_RESP_create_response(context, requestBio);
    // The token belongs to the response, so only the response is freed.
    PKCS7* token = response ? TS_RESP_get_token(response) : nullptr;
    unsigned char* der = nullptr;
    const int length = token ? i2d_PKCS7(token, &der) : -1;
    // The attribute is added from a copy of the DER bytes, which are freed right after.
    added = length > 0 && CMS_unsigned_add1_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                                        der, length) == 1;
    OPENSSL_free(der);
    TS_RESP_free(response);
  }
  // Cleanup runs on both paths; the OpenSSL free functions accept null.
  TS_RESP_CTX_free(context);
  ASN1_OBJECT_free(policy);
  BIO_free(requestBio);
  TS_MSG_IMPRINT_free(imprint);
  TS_REQ_free(request);
  X509_free(cert);
  EVP_PKEY_free(key);
  return added;
}

int Sign(const std::string& certPath, const std::string& keyPath, const std::string& chainPath,
         const Stamper* stamper, const std::string& in, const std::string& out) {
  std::string content;
  if (!ReadFile(in, content)) return Fail("cannot read " + in);
  // Refuses to sign twice, so a file carries at most one appended signature.
  if (trust::SplitSignedImage(content).layout != trust::SignatureLayout::Unsigned) {
    return Fail(in + " already carries a signature");
  }
  X509* cert = ReadCertificate(certPath);
  EVP_PKEY* key = ReadKey(keyPath);
  if (!cert || !key) return Fail("cannot read the certificate or the key");
  STACK_OF(X509)* chain = sk_X509_new_null();
  if (!chainPath.empty()) {
    BIO* chainBio = BIO_new_file(chainPath.c_str(), "r");
    while (X509* c = chainBio ? PEM_read_bio_X509(chainBio, nullptr, nullptr, nullptr) : nullptr) sk_X509_push(chain, c);
    BIO_free(chainBio);
    // Reading past the last certificate leaves an error on the queue that a later Fail would
    // otherwise print.
    ERR_clear_error();  // the end of the PEM file
  }

  // The memory BIO reads content in place, so content must outlive it.
  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // CMS_PARTIAL lets the signer be added after creation; CMS_final then digests the content.
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, chain, nullptr, flags);
  // The time stamp is added after CMS_final because it covers the finished signature value.
  const bool signedOk = cms && CMS_add1_signer(cms, cert, key, EVP_sha256(), flags | CMS_NOATTR) &&
                        CMS_final(cms, data, nullptr, flags) == 1 && (!stamper || AddTimestamp(cms, *stamper));
  unsigned char* der = nullptr;
  // DER is produced only when every step succeeded; -1 marks a failure.
  const int derLength = signedOk ? i2d_CMS_ContentInfo(cms, &der) : -1;
  CMS_ContentInfo_free(cms);
  BIO_free(data);
  sk_X509_pop_free(chain, X509_free);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (derLength <= 0) return Fail("signing failed");

  const std::string suffix = trust::MakeSignatureSuffix(std::string_view(reinterpret_cast<char*>(der), derLength));
  OPENSSL_free(der);
  // OUT may be the input file, which is safe because content has been read in full before
  // truncation.
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << content << suffix;
  file.close();
  // Checking after close also catches errors raised while flushing.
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
  // Any verdict other than kTrustOk exits with 1.
  return verdict.result == trust::kTrustOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Holds the arguments without the program name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("missing verb");
  if (args[0] == "verify") return args.size() == 2 ? Verify(args[1]) : Usage("verify takes one file");
  if (args[0] != "sign") return Usage("the verb is sign or verify");
  std::string cert, key, chain, tsaTime;
  Stamper stamper;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Points at the string that the option's value fills, or null when the argument is not a known
    // option.
    std::string* value = args[i] == "--cert"       ? &cert
                         : args[i] == "--key"      ? &key
                         : args[i] == "--chain"    ? &chain
                         : args[i] == "--tsa-cert" ? &stamper.cert
                         : args[i] == "--tsa-key"  ? &stamper.key
                         : args[i] == "--tsa-time" ? &tsaTime
                                                   : nullptr;
    // A known option given last has no value and falls through to the "--" check, so it is
    // reported as an unknown option.
    if (value && i + 1 < args.size()) {
      *value = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  // One file signs in place; two write the signed copy to the second.
  if (cert.empty() || key.empty() || files.empty() || files.size() > 2) return Usage("sign needs --cert, --key and a file");
  if (stamper.cert.empty() != stamper.key.empty()) return Usage("stamping needs --tsa-cert and --tsa-key");
  // Without --tsa-time the stamp uses the current time; the value is ignored when no stamping is
  // asked for.
  stamper.time = tsaTime.empty() ? static_cast<long>(std::time(nullptr)) : std::stol(tsaTime);
  return Sign(cert, key, chain, stamper.cert.empty() ? nullptr : &stamper, files[0],
              files.size() == 2 ? files[1] : files[0]);
}

// The check of the service's servers, against servers that present the
// certificates of the test PKI.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "net/certificate_pinning_posix.h"
#include "net/win_http_client.h"
#include "platform/text.h"
#include "support/temp_env.h"
#include "support/test_service.h"

namespace {

using net::WinHttpClient;
using testing_support::TempEnv;
using testing_support::TestPki;
using testing_support::TestService;

// Prefix of the refusal text when the send fails with this code; each pin-check failure below
// appends the check's own message to it.
constexpr wchar_t kSendFailed[] =
    L"WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12017]. Previous error: ";

TEST(Pinning, ServerCertificatesAndTheirVerdicts) {
  // One row per server: the test-PKI certificate it presents, the extra PEM trusted as roots,
  // whether the pin check is on, and the exact error text the client must report.
  struct Case {
    std::string certificate;
    std::string extraRoots;  // server roots besides the test root
    bool check;
    std::wstring error;      // empty: the request goes through
  };
  // The fifth row trusts the self-signed certificate as a root, so normal validation passes and
  // only the pin check refuses it. In the last two rows that certificate is not trusted, so it
  // fails with a different code before any pin check, whether or not the check is on.
  const Case cases[] = {
      {"server-nebrix", "", true, L""},
      {"server-upper", "", true, L""},  // "NEBRIX" passes: the subject is compared in lower case
      {"server-plain", "", true, std::wstring(kSendFailed) + L"Certificate subject name is not Nebrix."},
      {"server-unpinned", "", true,
       std::wstring(kSendFailed) + L"CheckPublicKeys for for Nebrix CA certificate return False."},
      {"server-selfsigned", "server-selfsigned.pem", true,
       std::wstring(kSendFailed) + L"Cannot retrive issuer's certificate for validation."},
      // Without the check only the normal validation counts.
      {"server-plain", "", false, L""},
      {"server-unpinned", "", false, L""},
      // The normal validation comes first and is never relaxed.
      {"server-selfsigned", "", true,
       L"WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12175]."},
      {"server-selfsigned", "", false,
       L"WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12175]."},
  };
  // Each case gets a fresh environment, so one row's roots file and services never reach the next
  // row.
  for (const Case& c : cases) {
    TempEnv env;
    // The roots file is the test root followed by any extra PEM, joined as plain text.
    std::string roots = testing_support::ReadFile(TestPki("root.pem"));
    if (!c.extraRoots.empty()) roots += testing_support::ReadFile(TestPki(c.extraRoots));
    testing_support::WriteFile(env.Path("roots.pem"), roots);
    // The services read their server roots from the file just written, so the trust handed to the
    // client reflects this row's roots.
    const auto services =
        testing_support::MakeTestServices(env.Path("svc.ini"), "server_roots=" + env.Path("roots.pem"));
    TestService service(env, {c.certificate, false, {"click:0"}});
    WinHttpClient client(service.BaseUrl("click"), L"", c.check, services.serverTrust);
    // GET with an empty body of length 0; the return says whether the request went through.
    const bool sent = client.Request(L"click/x", L"GET", L"", nullptr, 0, 0);
    const std::string name = c.certificate + (c.check ? " checked" : " unchecked");
    EXPECT_EQ(client.ErrorText(), c.error) << name;
    EXPECT_EQ(sent, c.error.empty()) << name;
    // A refusal must come from the certificate check, before anything is sent, so the server's log
    // stays empty.
    EXPECT_EQ(service.Requests().size(), c.error.empty() ? 1u : 0u) << name << ": a refused server gets no request";
  }
}

TEST(Pinning, PlainHttpIsNeverChecked) {
  TempEnv env;
  const auto services = testing_support::MakeTestServices(env.Path("svc.ini"));
  // No certificate is named and the second option is set, unlike the HTTPS rows; the pin check is
  // still switched on for the client.
  TestService service(env, {"", true, {"click:0"}});
  WinHttpClient client(service.BaseUrl("click"), L"", true, services.serverTrust);
  EXPECT_TRUE(client.Request(L"x", L"GET", nullptr, nullptr, 0, 0)) << platform::ToUtf8(client.ErrorText());
}

// A verified chain of the test PKI: leaf, pinned issuer, root.
struct VerifiedChain {
  // The root goes into the store as the only trust anchor, and the issuer is offered only as an
  // untrusted intermediate. verified becomes true only if verification links leaf to issuer to
  // root.
  VerifiedChain(const std::string& leafName, const std::string& issuerName) {
    // Yields null when the file cannot be opened or holds no PEM certificate.
    auto load = [](const std::string& name) {
      BIO* bio = BIO_new_file(TestPki(name).c_str(), "r");
      X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
      return cert;
    };
    leaf = load(leafName);
    issuer = load(issuerName);
    root = load("root.pem");
    // The store takes its own reference to root, which is why the destructor still frees root
    // itself.
    X509_STORE_add_cert(store, root);
    // Pushing adds no reference; the destructor frees the stack first and then issuer separately.
    sk_X509_push(untrusted, issuer);
    X509_STORE_CTX_init(ctx, store, leaf, untrusted);
    // The context keeps the built chain, which CheckServerCertificate reads later in the test.
    verified = X509_verify_cert(ctx) == 1;
  }
  ~VerifiedChain() {
    // The context is freed first because it refers to the store and the stack.
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    X509_free(leaf);
    X509_free(issuer);
    X509_free(root);
  }
  X509 *leaf, *issuer, *root;
  // These initializers run before the constructor body, so the store, stack and context exist when
  // the body uses them; leaf, issuer and root get values only in the body.
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  bool verified = false;
};

TEST(Pinning, KeysAreComparedWholeAndByteForByte) {
  const std::vector<std::string> keys = net::LoadPinnedKeys(testing_support::ReadFile(TestPki("issuing.pem")));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].size(), 270u) << "the DER RSAPublicKey of a 2048-bit key";
  // Empty text, or text without a PEM certificate, yields an empty list rather than an error.
  EXPECT_TRUE(net::LoadPinnedKeys("").empty());
  EXPECT_TRUE(net::LoadPinnedKeys("no certificate here").empty());

  VerifiedChain chain("server-nebrix.pem", "issuing.pem");
  ASSERT_TRUE(chain.verified);
  // The key minus its last byte, 269 of 270 bytes: a pin that matches only as a prefix must fail.
  const std::string prefix = keys[0].substr(0, keys[0].size() - 1);
  const std::vector<std::string> unpinned = net::LoadPinnedKeys(testing_support::ReadFile(TestPki("unpinned.pem")));
  struct Case {
    std::vector<std::string> pins;
    std::wstring verdict;
  };
  // The rows are the real list, a list whose match is second, a truncated key, the key plus one
  // byte, and no pins at all, which refuses even a valid chain; an empty verdict means accepted.
  const Case cases[] = {
      {keys, L""},
      {{unpinned[0], keys[0]}, L""},  // any key of the list
      {{prefix}, L"CheckPublicKeys for for Nebrix CA certificate return False."},
      {{keys[0] + "x"}, L"CheckPublicKeys for for Nebrix CA certificate return False."},
      {{}, L"CheckPublicKeys for for Nebrix CA certificate return False."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::CheckServerCertificate(chain.ctx, c.pins), c.verdict) << c.pins.size();
  }
}

}  // namespace

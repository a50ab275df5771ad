// Package signatures: files signed with nxsign and with the openssl CLI,
// checked by the program's verifier against a test PKI made at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "diag_core/logger.h"
#include "diag_core/setup_log.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "trust/appended_signature.h"
#include "app/services.h"
#include "trust/signature_stream_posix.h"
#include "trust/signature_verification.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempEnv;
using testing_support::WriteFile;

std::string Pki(const std::string& name) { return std::string(NEBRIX_TEST_PKI) + "/" + name; }

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::FileExists(Pki("signer.pem"))) << "run through ctest: the PKI fixture makes it";
    WriteFile(Content(), "#!/bin/sh\necho installer ran\nexit 0\n");
    ::chmod(Content().c_str(), 0755);
  }
  std::string Content() const { return env_.Path("content.sh"); }
  // Signs a copy of the content with nxsign; returns the signed file.
  // With `stamper`, stamped by that authority at `stampTime`.
  std::string SignedBy(const std::string& signer, const std::string& name, const std::string& stamper = "",
                       long stampTime = 0) {
    const std::string out = env_.Path(name);
    std::vector<std::string> args = {"sign", "--cert", Pki(signer + ".pem"), "--key", Pki(signer + ".key")};
    if (!stamper.empty()) {
      args.insert(args.end(), {"--tsa-cert", Pki(stamper + ".pem"), "--tsa-key", Pki(stamper + ".key"), "--tsa-time",
                               std::to_string(stampTime)});
    }
    args.insert(args.end(), {Content(), out});
    const auto r = RunProgram(NXSIGN_BINARY, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return out;
  }
  trust::SignatureTrust Trust() const {
    return {ReadFile(Pki("signing-root.pem")), ReadFile(Pki("distrusted.pem")), true};
  }

  TempEnv env_;
};

TEST_F(SignatureTest, VerdictsAndLogLinesForATableOfFiles) {
  const std::string good = SignedBy("signer", "good.sh");
  const std::string image = ReadFile(good);
  const std::size_t tail = trust::kSignatureMagic.size() + trust::kTrailerSize;

  std::string tampered = image;
  tampered[10] ^= 0x01;  // one byte of the content
  WriteFile(env_.Path("tampered.sh"), tampered);
  std::string hostile = image;
  for (int i = 0; i < 4; ++i) hostile[image.size() - tail + 8 + i] = '\xFF';  // length far beyond the file
  WriteFile(env_.Path("hostile.sh"), hostile);
  std::string outside = image;
  outside[image.size() - tail + 8] = 0x01;  // 16 MiB: still outside this file
  WriteFile(env_.Path("outside.sh"), outside);
  WriteFile(env_.Path("truncated.sh"), std::string(trust::kSignatureMagic.substr(3)) + std::string(trust::kSignatureMagic));
  WriteFile(env_.Path("garbage.sh"), "content" + trust::MakeSignatureSuffix("not DER at all"));
  std::string wrongId = image;
  wrongId[image.size() - tail + 2] = 1;
  WriteFile(env_.Path("wrongid.sh"), wrongId);

  struct Case {
    std::string file;
    std::uint32_t result;
    std::string line;  // %F stands for the path
  };
  const Case cases[] = {
      {good, 0, "VerifyEmbeddedSignature: The file \"%F\" is signed and the signature was verified."},
      {Content(), 0x800B0100, "VerifyEmbeddedSignature: The file \"%F\" is not signed. Error: 0x800b0100."},
      {env_.Path("tampered.sh"), 0x80096010, "VerifyEmbeddedSignature for file '%F': Error is: 0x80096010."},
      {SignedBy("foreign-signer", "foreign.sh"), 0x800B0109,
       "VerifyEmbeddedSignature for file '%F': Error is: 0x800b0109."},
      {SignedBy("distrusted", "distrusted.sh"), 0x800B0111,
       "VerifyEmbeddedSignature: The signature is present, but specifically disallowed."},
      {SignedBy("nocodesign", "mail.sh"), 0x800B0110, "VerifyEmbeddedSignature for file '%F': Error is: 0x800b0110."},
      // A certificate signed with MD5 is a weak signature, as Windows says.
      {SignedBy("weak-signer", "weak.sh"), 0x80090008, "VerifyEmbeddedSignature for file '%F': Error is: 0x80090008."},
      {env_.Path("hostile.sh"), 0x800B0100, "VerifyEmbeddedSignature: The file \"%F\" is not signed. Error: 0x800b0003."},
      {env_.Path("outside.sh"), 0x800B0100, "VerifyEmbeddedSignature: The file \"%F\" is not signed. Error: 0x800b0003."},
      {env_.Path("truncated.sh"), 0x800B0100,
       "VerifyEmbeddedSignature: The file \"%F\" is not signed. Error: 0x800b0003."},
      {env_.Path("wrongid.sh"), 0x800B0100, "VerifyEmbeddedSignature: The file \"%F\" is not signed. Error: 0x800b0003."},
      {env_.Path("garbage.sh"), 0x8009310B, "VerifyEmbeddedSignature for file '%F': Error is: 0x8009310b."},
      {env_.Path("missing.sh"), 0x800B0100,
       "VerifyEmbeddedSignature: An unknown error 0x2 occurred trying to verify the signature of the \"%F\" file."},
  };
  for (const Case& c : cases) {
    const trust::TrustVerdict verdict = trust::CheckEmbeddedSignature(c.file, Trust());
    EXPECT_EQ(verdict.result, c.result) << c.file;
    std::string line = c.line;
    if (const auto at = line.find("%F"); at != std::string::npos) line.replace(at, 2, c.file);
    EXPECT_EQ(platform::ToUtf8(trust::DescribeVerdict(platform::FromUtf8(c.file), verdict)), line);
  }
}

// The check of a stream gives the verdict of the finished file, however the
// bytes are cut into blocks: every file of the table above, files signed
// with signed attributes or another digest (checked from the file), and a
// content larger than the held-back window, damaged near either end.
TEST_F(SignatureTest, AStreamGivesTheVerdictOfTheFinishedFile) {
  std::vector<std::string> files;
  for (const char* name : {"good.sh", "foreign.sh", "distrusted.sh", "mail.sh"}) {
    const std::string signer = std::string(name) == "good.sh" ? "signer"
                               : std::string(name) == "foreign.sh" ? "foreign-signer"
                               : std::string(name) == "distrusted.sh" ? "distrusted"
                                                                      : "nocodesign";
    files.push_back(SignedBy(signer, name));
  }
  const std::string image = ReadFile(files[0]);
  files.push_back(Content());
  std::string tampered = image;
  tampered[10] ^= 0x01;
  WriteFile(env_.Path("tampered.sh"), tampered);
  files.push_back(env_.Path("tampered.sh"));
  WriteFile(env_.Path("garbage.sh"), "content" + trust::MakeSignatureSuffix("not DER at all"));
  files.push_back(env_.Path("garbage.sh"));
  WriteFile(env_.Path("empty.sh"), "");
  files.push_back(env_.Path("empty.sh"));
  WriteFile(env_.Path("magic-only.sh"), std::string(trust::kSignatureMagic));
  files.push_back(env_.Path("magic-only.sh"));
  const auto cliSigned = [&](const std::string& name, const std::string& options) {
    const std::string out = env_.Path(name);
    const std::string command = std::string(NEBRIX_TEST_FIXTURES) + "/openssl-sign " + Content() + " " +
                                Pki("signer.pem") + " " + Pki("signer.key") + " " + out + " " + options;
    EXPECT_EQ(std::system(command.c_str()), 0) << options;
    return out;
  };
  files.push_back(cliSigned("attributes.sh", "-md sha256"));
  files.push_back(cliSigned("sha384.sh", "-noattr -md sha384"));
  std::string attributesTampered = ReadFile(env_.Path("attributes.sh"));
  attributesTampered[12] ^= 0x01;
  WriteFile(env_.Path("attributes-tampered.sh"), attributesTampered);
  files.push_back(env_.Path("attributes-tampered.sh"));

  // 3 MiB of content: longer than the window the stream holds back.
  WriteFile(Content(), "#!/bin/sh\nexit 0\n" + std::string(3 << 20, '#'));
  const std::string big = SignedBy("signer", "big.sh");
  files.push_back(big);
  const std::string bigImage = ReadFile(big);
  const std::size_t contentEnd = trust::SplitSignedImage(bigImage).content.size();
  for (const std::size_t at : {std::size_t{5}, std::size_t{(2u << 20) + 12345}, contentEnd - 1}) {
    std::string damaged = bigImage;
    damaged[at] ^= 0x01;
    const std::string path = env_.Path("big-damaged-" + std::to_string(at) + ".sh");
    WriteFile(path, damaged);
    files.push_back(path);
  }

  for (const std::string& file : files) {
    const trust::TrustVerdict expected = trust::CheckEmbeddedSignature(file, Trust());
    const std::string bytes = ReadFile(file);
    for (const std::size_t block : {std::size_t{1}, std::size_t{4093}, std::size_t{16384}, std::size_t{1} << 20}) {
      if (block == 1 && bytes.size() > 100'000) continue;  // byte by byte only for the small files
      trust::SignatureStream stream;
      for (std::size_t at = 0; at < bytes.size(); at += block) {
        stream.Update(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, std::min(block, bytes.size() - at));
      }
      // Only a digest other than SHA-256 sends the check to the file.
      const bool fromFile = file.find("sha384") != std::string::npos;
      const platform::File open = platform::OpenFile(fromFile ? file : env_.Path("never-read"), platform::kOpenRead);
      const trust::TrustVerdict streamed = stream.Finish(Trust(), open);
      EXPECT_EQ(streamed.result, expected.result) << file << " in blocks of " << block;
      EXPECT_EQ(streamed.lastError, expected.lastError) << file << " in blocks of " << block;
    }
  }
  EXPECT_EQ(trust::CheckEmbeddedSignature(big, Trust()).result, 0u);
  EXPECT_EQ(trust::CheckEmbeddedSignature(env_.Path("attributes.sh"), Trust()).result, 0u);
  EXPECT_EQ(trust::CheckEmbeddedSignature(env_.Path("sha384.sh"), Trust()).result, 0u);
}

// The signer's certificate was valid in 2020 only. Its chain is judged when
// a valid time-stamp says the signature was made, else now; the stamp's own
// authority must be trusted then, and the stamp must be over this signature.
TEST_F(SignatureTest, ASignatureStampedWhileItsCertificateWasValidOutlivesIt) {
  constexpr long kJune2020 = 1590969600, kJune2022 = 1654041600;
  const std::pair<std::string, std::uint32_t> cases[] = {
      {SignedBy("expired-signer", "plain.sh"), trust::kCertExpired},
      {SignedBy("expired-signer", "stamped.sh", "tsa", kJune2020), trust::kTrustOk},
      {SignedBy("expired-signer", "late.sh", "tsa", kJune2022), trust::kCertExpired},
      {SignedBy("expired-signer", "foreign.sh", "foreign-tsa", kJune2020), trust::kCertExpired},
  };
  for (const auto& [file, result] : cases) EXPECT_EQ(trust::CheckEmbeddedSignature(file, Trust()).result, result) << file;

  // A token moved onto another signature does not vouch for it: its
  // imprint is of the first signature's value. (Same signer, same sizes:
  // the signature value is the first 256-byte OCTET STRING, the token
  // follows it.)
  const std::string stamped = ReadFile(env_.Path("stamped.sh"));
  WriteFile(Content(), "#!/bin/sh\necho another installer ran\nexit 0\n");
  const std::string other = ReadFile(SignedBy("expired-signer", "other.sh", "tsa", kJune2020));
  const trust::SignatureParts from = trust::SplitSignedImage(stamped), to = trust::SplitSignedImage(other);
  const std::string value("\x04\x82\x01\x00", 4);
  const std::size_t fromEnd = from.signature.find(value) + value.size() + 256;
  const std::size_t toEnd = to.signature.find(value) + value.size() + 256;
  ASSERT_EQ(from.signature.size() - fromEnd, to.signature.size() - toEnd) << "tokens of one size";
  const std::string spliced = std::string(to.signature.substr(0, toEnd)) + std::string(from.signature.substr(fromEnd));
  WriteFile(env_.Path("spliced.sh"), std::string(to.content) + trust::MakeSignatureSuffix(spliced));
  EXPECT_EQ(trust::CheckEmbeddedSignature(env_.Path("other.sh"), Trust()).result, trust::kTrustOk);
  EXPECT_EQ(trust::CheckEmbeddedSignature(env_.Path("spliced.sh"), Trust()).result, trust::kCertExpired);
}

// Usages combine along the chain, as Windows judges them: a certificate
// with no usage extension may be used for anything, a code-signing signer
// under a CA kept to server authentication may not sign code.
TEST_F(SignatureTest, UsagesCombineAlongTheChain) {
  const std::string restricted = env_.Path("restricted.sh");
  const auto r = RunProgram(NXSIGN_BINARY, {"sign", "--cert", Pki("restricted.pem"), "--key", Pki("restricted.key"),
                                            "--chain", Pki("serverca.pem"), Content(), restricted});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(trust::CheckEmbeddedSignature(restricted, Trust()).result, trust::kCertWrongUsage);
  EXPECT_EQ(trust::CheckEmbeddedSignature(SignedBy("nousage", "any.sh"), Trust()).result, trust::kTrustOk);
  EXPECT_EQ(trust::CheckEmbeddedSignature(SignedBy("nocodesign", "mail.sh"), Trust()).result, trust::kCertWrongUsage);
}

TEST_F(SignatureTest, WithoutTheAnchorNothingIsTrusted) {
  const std::string good = SignedBy("signer", "good.sh");
  EXPECT_EQ(trust::CheckEmbeddedSignature(good, {"", "", true}).result, trust::kCertUntrustedRoot);
}

TEST_F(SignatureTest, AFileSignedWithTheOpensslCliVerifiesAndStillRuns) {
  const std::string out = env_.Path("cli.sh");
  const std::string command = std::string(NEBRIX_TEST_FIXTURES) + "/openssl-sign " + Content() + " " +
                              Pki("signer.pem") + " " + Pki("signer.key") + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(trust::CheckEmbeddedSignature(out, Trust()).result, 0u);
  const auto run = RunProgram("/bin/sh", {out});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "installer ran\n");
}

TEST_F(SignatureTest, VerifyWritesItsLineToTheSetupLogAndUsesTheConfiguredTrust) {
  std::string config = ReadFile(std::string(NEBRIX_TEST_FIXTURES) + "/../../config/service.ini");
  config.replace(config.find("signing_anchors ="), 17, "signing_anchors = " + Pki("signing-root.pem"));
  WriteFile(env_.Path("svc.ini"), config);
  env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  const std::string good = SignedBy("signer", "good.sh");

  const auto nxsign = RunProgram(NXSIGN_BINARY, {"verify", good});
  EXPECT_EQ(nxsign.exitCode, 0);
  EXPECT_EQ(nxsign.out, "VerifyEmbeddedSignature: The file \"" + good + "\" is signed and the signature was verified.\n");
  EXPECT_EQ(RunProgram(NXSIGN_BINARY, {"verify", Content()}).exitCode, 1);

  const app::Services services = app::MakeServices(app::LoadServiceConfig());
  auto log = std::make_shared<diag::Logger>(platform::FromUtf8(env_.Path("setup")));
  diag::SetSetupLog(log);
  EXPECT_TRUE(trust::VerifyEmbeddedSignature(platform::FromUtf8(good), services.signatureTrust));
  EXPECT_FALSE(trust::VerifyEmbeddedSignature(platform::FromUtf8(Content()), services.signatureTrust));
  diag::SetSetupLog(nullptr);
  log.reset();
  const std::string lines = ReadFile(env_.Path("setup.log"));
  EXPECT_NE(lines.find("is signed and the signature was verified.\r\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("is not signed. Error: 0x800b0100.\r\n"), std::string::npos) << lines;
}

}  // namespace

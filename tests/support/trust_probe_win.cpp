// nxtrust.exe: the Windows build's signature gate and token protection, for
// the tests under Wine (tests/windows/test_trust.py).
//
//   nxtrust.exe verify FILE [--anchors A.pem] [--distrusted D.pem] [--handle]
//       prints "result=0x<hex> lastError=0x<hex>" and the log line of the
//       verdict; --handle checks through an open handle instead of the path
//   nxtrust.exe protect TOKEN        prints the protected text
//   nxtrust.exe unprotect TEXT       prints the token
//   (protection failures print "error=<text>" and exit with 1)
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"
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

}  // namespace

int main() {
  int argc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::ToUtf8(wargv[i]));
  if (args.size() < 2) return 2;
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

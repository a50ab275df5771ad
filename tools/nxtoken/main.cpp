// nxtoken: protects a sign-in token for the current user, or turns a
// protected text back into the token, as the installed client does with
// the value it receives after "-settoken".
//
//   nxtoken protect TOKEN
//   nxtoken unprotect TEXT
#include <cstdio>
#include <string>

#include "platform/text.h"
#include "trust/token_protection.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "protect" && std::string(argv[1]) != "unprotect")) {
    std::fprintf(stderr, "usage: nxtoken protect TOKEN | nxtoken unprotect TEXT\n");
    return 2;
  }
  std::wstring error;
  const bool protect = std::string(argv[1]) == "protect";
  const std::string result = protect ? trust::ProtectToken(argv[2], error) : trust::UnprotectToken(argv[2], error);
  if (!error.empty()) {
    std::fprintf(stderr, "nxtoken: %s\n", platform::ToUtf8(error).c_str());
    return 1;
  }
  std::printf("%s\n", result.c_str());
  return 0;
}

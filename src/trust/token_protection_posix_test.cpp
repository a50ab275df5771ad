/*
 * Tests the POSIX token protection end to end, each test inside a TempEnv. They cover an empty
 * token, round trips with distinct nonces, the Base64 alphabet and padding, and the key file's
 * mode. They also cover refusals: wrong entropy, damage and bad Base64 give error 13, and a key
 * file others can read or that belongs to another user gives error 5.
 */
#include "trust/token_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_env.h"

namespace trust {
namespace {

using testing_support::TempEnv;

TEST(TokenProtection, EmptyTokenGivesNothingAndNoError) {
  TempEnv env;
  std::wstring error = L"untouched";
  EXPECT_EQ(ProtectToken("", error), "");
  EXPECT_EQ(error, L"untouched");
  // ProtectToken returns before loading a key, so no key file appears.
  EXPECT_FALSE(testing_support::FileExists(TokenKeyPath())) << "no key is made for nothing";
}

TEST(TokenProtection, TwoProtectionsDifferAndBothComeBack) {
  TempEnv env;
  std::wstring error;
  const std::string first = ProtectToken("y0_AgAAAAB-token", error);
  const std::string second = ProtectToken("y0_AgAAAAB-token", error);
  EXPECT_EQ(error, L"");
  EXPECT_NE(first, second) << "a fresh nonce every time";
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(UnprotectToken(first, error), "y0_AgAAAAB-token");
  EXPECT_EQ(UnprotectToken(second, error), "y0_AgAAAAB-token");
  // 1 + 12 + 3 + 16 = 32 bytes: Base64 with "=".  1 + 12 + 5 + 16 = 34: "=="... 33 bytes: none.
  EXPECT_EQ(ProtectToken("abcd", error).find('='), std::string::npos) << "33 bytes give Base64 without padding";
  struct stat st {};
  ASSERT_EQ(::stat(TokenKeyPath().c_str(), &st), 0);
  // The key file is created with mode 0600, no wider.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TokenProtection, WrongEntropyOrDamageFails) {
  TempEnv env;
  std::wstring error;
  const std::string text = ProtectToken("token", error);
  EXPECT_EQ(UnprotectToken(text, error, "another entropy"), "");
  EXPECT_EQ(error, L"CryptUnprotectData failed with error 13.");
  std::string damaged = text;
  // Character 10 of the Base64 text carries bits 60 to 65, which lie in blob bytes 7 and 8, inside
  // the nonce. The version byte stays intact, so the failure comes from the tag check.
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  error.clear();
  EXPECT_EQ(UnprotectToken(damaged, error), "");
  EXPECT_EQ(error, L"CryptUnprotectData failed with error 13.");
  error.clear();
  // Text that is not Base64 is reported with the same code as damage.
  EXPECT_EQ(UnprotectToken("not base64!", error), "");
  EXPECT_EQ(error, L"CryptUnprotectData failed with error 13.");
}

TEST(TokenProtection, AKeyOthersCanReadOrThatIsNotOursIsRefused) {
  TempEnv env;
  std::wstring error;
  const std::string text = ProtectToken("token", error);
  ::chmod(TokenKeyPath().c_str(), 0644);
  // With the key now 0644, ProtectToken does not replace it: the existing file goes to ReadKey,
  // which refuses it.
  EXPECT_EQ(ProtectToken("token", error), "");
  EXPECT_EQ(error, L"CryptProtectData failed with error 5.");
  error.clear();
  EXPECT_EQ(UnprotectToken(text, error), "");
  EXPECT_EQ(error, L"CryptUnprotectData failed with error 5.");
}

TEST(TokenProtection, AnotherUsersKeyIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the key file to another user needs root (CI runs as root)";
  TempEnv env;
  std::wstring error;
  const std::string text = ProtectToken("token", error);
  // Changing the owner leaves the mode at 0600, so only the owner check refuses the key.
  ASSERT_EQ(::chown(TokenKeyPath().c_str(), 65534, 65534), 0);
  EXPECT_EQ(UnprotectToken(text, error), "") << "another user's key";
  EXPECT_EQ(error, L"CryptUnprotectData failed with error 5.");
}

}  // namespace
}  // namespace trust

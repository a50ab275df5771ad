/*
 * Tests the configuration parser and loader, mostly by editing the compiled-in text with Replace
 * and checking either the parsed fields or the one-line ServiceConfigError message. The
 * compiled-in text must be valid and contain each exact line the cases replace.
 */
#include "app/service_config.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_env.h"

namespace app {
namespace {

using testing_support::TempEnv;
using testing_support::WriteFile;

std::string ValidConfig() { return std::string(BuiltInServiceConfigText()); }

// Replaces only the first occurrence; a pattern that is not found fails the test, so a case cannot
// quietly run on the unedited, valid text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// pinned_issuers is empty in the compiled-in text, so it names no file and its text stays empty.
TEST(ServiceConfig, BuiltInConfigurationIsValid) {
  const ServiceConfig c = ParseBuiltInServiceConfig();
  EXPECT_EQ(c.distTest, L"https://dist-test.nebrix.example/");
  EXPECT_EQ(c.distProduction, L"https://dist.nebrix.example/");
  EXPECT_EQ(c.clickHost, L"click.nebrix.example");
  EXPECT_EQ(c.oauthHost, L"oauth.nebrix.example");
  EXPECT_EQ(c.logCollection, L"https://logs.nebrix.example/");
  EXPECT_EQ(c.oauthClientId, L"4f1c8a2e7d3b49e6a0c5b8d2e7f1a3c9");
  EXPECT_EQ(c.oauthClientSecret, L"b738446d745c6b4934bd3137b9f88f0e");
  EXPECT_EQ(c.web.size(), 4u);
  EXPECT_EQ(c.web.at(L"ru").account, L"account.ru.nebrix.example");
  EXPECT_EQ(c.pinnedIssuers, "");
}

// pins.pem is relative and resolves under cfg, while the absolute path to abs.pem is used as
// written; server_roots stays empty and nothing is read for it.
TEST(ServiceConfig, TrustFilesAreReadRelativeToTheFilesFolder) {
  TempEnv env;
  WriteFile(env.Path("cfg/pins.pem"), "pins");
  WriteFile(env.Path("abs.pem"), "distrusted");
  std::string text = Replace(ValidConfig(), "pinned_issuers =", "pinned_issuers = pins.pem");
  text = Replace(text, "distrusted =", "distrusted = " + env.Path("abs.pem"));
  const ServiceConfig c = ParseServiceConfig(text, "test.ini", env.Path("cfg"));
  EXPECT_EQ(c.pinnedIssuers, "pins");
  EXPECT_EQ(c.distrusted, "distrusted");
  EXPECT_EQ(c.serverRoots, "");
}

// 300 MiB gives 300 << 20 bytes; renaming [limits] removes the key, so the 2048 MiB fallback
// applies.
TEST(ServiceConfig, ThePackageBoundIsInMebibytesAndTwoGibibytesWithoutIt) {
  EXPECT_EQ(ParseBuiltInServiceConfig().maximumPackage, 2048ull << 20);
  EXPECT_EQ(ParseServiceConfig(Replace(ValidConfig(), "maximum_package_mib = 2048", "maximum_package_mib = 300"),
                               "t.ini", ".")
                .maximumPackage,
            300ull << 20);
  EXPECT_EQ(ParseServiceConfig(Replace(ValidConfig(), "[limits]", "[other]"), "t.ini", ".").maximumPackage,
            2048ull << 20)
      << "an older file without the section";
}

// A colon is not among the characters Host refuses, so host:port comes through unchanged.
TEST(ServiceConfig, HostsMayCarryAPort) {
  const ServiceConfig c = ParseServiceConfig(
      Replace(ValidConfig(), "click_host = click.nebrix.example", "click_host = 127.0.0.1:8443"), "t.ini", ".");
  EXPECT_EQ(c.clickHost, L"127.0.0.1:8443");
}

// Each bad file gives one message that names the file and the key or line.
TEST(ServiceConfig, BadFilesAreRefusedWithAClearMessage) {
  struct Case {
    std::string text;
    std::string message;  // a regular expression
  };
  // Each case breaks one thing in the valid text: a URL without its final slash or with http, a
  // removed or empty OAuth value, or a renamed web section, reported on its first key, product.
  // Others use a host given as a URL, an unreadable trust file, a malformed header, a repeated
  // section or an empty text. The last three give package bounds of 0, with a unit, and past the
  // maximum.
  const Case cases[] = {
      {Replace(ValidConfig(), "dist_test = https://dist-test.nebrix.example/", "dist_test = https://dist-test.nebrix.example"),
       R"(service configuration bad\.ini: \[servers\] dist_test must be an https:// URL ending in "/" \(it is "https://dist-test\.nebrix\.example"\))"},
      {Replace(ValidConfig(), "log_collection = https://logs.nebrix.example/", "log_collection = http://logs.nebrix.example/"),
       R"(.*\[servers\] log_collection must be an https:// URL.*)"},
      {Replace(ValidConfig(), "client_secret = b738446d745c6b4934bd3137b9f88f0e", ""),
       R"(service configuration bad\.ini: \[oauth\] client_secret is missing)"},
      {Replace(ValidConfig(), "client_id = 4f1c8a2e7d3b49e6a0c5b8d2e7f1a3c9", "client_id ="),
       R"(.*\[oauth\] client_id is empty)"},
      {Replace(ValidConfig(), "[web.tr]", "[web.de]"), R"(.*\[web\.tr\] product is missing \(no section \[web\.tr\]\))"},
      {Replace(ValidConfig(), "oauth_host = oauth.nebrix.example", "oauth_host = https://oauth.nebrix.example/"),
       R"(.*\[servers\] oauth_host must be a host name with an optional :port.*)"},
      {Replace(ValidConfig(), "signing_anchors =", "signing_anchors = missing.pem"),
       R"(.*\[trust\] signing_anchors names "/nonexistent[/\\]missing\.pem", which cannot be read)"},
      {Replace(ValidConfig(), "[oauth]", "[oauth"), R"(service configuration bad\.ini: line \d+: .*)"},
      {Replace(ValidConfig(), "[web.uk]", "[servers]\ndist_test = https://again/\n[web.uk]"),
       R"(service configuration bad\.ini: line \d+: .*)"},
      {"", R"(.*\[servers\] dist_test is missing.*)"},
      {Replace(ValidConfig(), "maximum_package_mib = 2048", "maximum_package_mib = 0"),
       R"(service configuration bad\.ini: \[limits\] maximum_package_mib must be a whole number from 1 to 16384 \(it is "0"\))"},
      {Replace(ValidConfig(), "maximum_package_mib = 2048", "maximum_package_mib = 2 GiB"), R"(.*must be a whole number.*)"},
      {Replace(ValidConfig(), "maximum_package_mib = 2048", "maximum_package_mib = 16385"), R"(.*from 1 to 16384.*)"},
  };
  for (const Case& c : cases) {
    try {
      // With /nonexistent as the base folder, the relative trust name resolves to a path that
      // cannot be read; its pattern accepts either separator.
      ParseServiceConfig(c.text, "bad.ini", "/nonexistent");
      ADD_FAILURE() << "accepted a bad file; expected " << c.message;
    } catch (const ServiceConfigError& e) {
      // regex_match needs the whole message to match, so patterns that cover only part of it start
      // with .* or end with it.
      EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.message))) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
  }
}

// Sets the environment variable in turn to a file whose production host is changed, to an absent
// file, which must throw, and to an empty value, which falls back to the compiled-in
// configuration.
TEST(ServiceConfig, LoadsTheFileNamedByTheEnvironment) {
  TempEnv env;
  WriteFile(env.Path("svc.ini"), Replace(ValidConfig(), "dist.nebrix.example", "127.0.0.1:9443"));
  env.Set("NEBRIX_SERVICE_CONFIG", env.Path("svc.ini"));
  EXPECT_EQ(LoadServiceConfig().distProduction, L"https://127.0.0.1:9443/");
  env.Set("NEBRIX_SERVICE_CONFIG", env.Path("absent.ini"));
  EXPECT_THROW(LoadServiceConfig(), ServiceConfigError);
  env.Set("NEBRIX_SERVICE_CONFIG", "");
  EXPECT_EQ(LoadServiceConfig().distProduction, L"https://dist.nebrix.example/");
}

}  // namespace
}  // namespace app

/*
 * Tests the configuration helpers through files written with TempEnv and through fixed random
 * draws. They cover the integrity line, key-value parsing, the browser-manager ratio, the
 * User-Agent and server paths, and which setup tags parse. Each test walks a table of inputs
 * against expected results and prints the failing input.
 */
#include "setup/configuration_file.h"
#include "setup/partner_offer.h"
#include "setup/server_paths.h"

#include <gtest/gtest.h>

#include "platform/md5.h"
#include "setup/setup_tag.h"
#include "support/temp_env.h"
#include "sys/registry.h"

namespace setup {
namespace {

using testing_support::TempEnv;
using testing_support::WriteFile;

TEST(SetupConfiguration, IntegrityLine) {
  TempEnv env;
  // This is the digest CheckConfigurationIntegrity rebuilds for A=1 and B=2, whatever line endings
  // the file uses.
  const std::string digest = platform::Md5Hex("A=1\nB=2\n\n");  // the lines, each with LF, and one LF more
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each case pairs file text with the expected verdict. A lower-case "a=1" changes the hashed
  // text, and a trailing "Hash=0" beats the right digest because the last Hash line counts.
  const std::pair<std::string, bool> cases[] = {
      {"A=1\nB=2\nHash=" + digest + "\n", true},
      {"A=1\r\nB=2\r\nHash=" + digest + "\r\n", true},  // CR LF and LF give one digest
      {"A=1\nB=2\nHash=" + digest, true},               // with or without the final break
      {"Hash=" + digest + "\nA=1\nB=2\n", true},        // the line may stand anywhere
      {"a=1\nB=2\nHash=" + digest + "\n", false},
      {"A=1\nB=2\nHash=" + upper + "\n", false},        // upper-case digests are refused
      {"A=1\nB=2\nhash=" + digest + "\n", true},        // the key ignores case
      {"A=1\nB=2\n", false},                            // no Hash line
      {"A=1\nB=2\nHash=" + digest + "\nHash=0\n", false},  // the later line counts
  };
  for (const auto& [text, valid] : cases) {
    WriteFile(env.Path("c.config"), text);
    EXPECT_EQ(CheckConfigurationIntegrity(env.Path("c.config")), valid) << text;
  }
  // A file that cannot be opened is refused, not treated as empty.
  EXPECT_FALSE(CheckConfigurationIntegrity(env.Path("missing.config")));
}

TEST(SetupConfiguration, ParseKeepsBlanksInsideKeysAndValues) {
  TempEnv env;
  // The comment, the blank line, "=novalue", "noequals" and the tab-indented comment drop out.
  // "Key One " and " value " keep their blanks with the CR trimmed, A=2 replaces A=1, and Empty
  // keeps an empty value.
  WriteFile(env.Path("c.config"),
            "# comment\n   \n  Key One = value \r\n=novalue\nnoequals\n\t # also comment\nA=1\nA=2\nEmpty=\n");
  const auto config = ParseConfigurationFile(env.Path("c.config"));
  ASSERT_TRUE(config);
  const SetupConfiguration expected = {{"Key One ", " value "}, {"A", "2"}, {"Empty", ""}};
  EXPECT_EQ(*config, expected);
  EXPECT_FALSE(ParseConfigurationFile(env.Path("missing.config")));
}

TEST(SetupConfiguration, BrowserManagerRatioDecidesTheOffer) {
  struct Case {
    std::string ratio;
    std::uint32_t draw;
    std::int32_t mode;
  };
  // With mode 2 passed in, 7 means offered and 3 means not. Ratios above 100 clamp to 100,
  // negatives and non-numbers count as 0, and a ratio of 50 offers for draws whose remainder by
  // 100 is under 50.
  const Case cases[] = {
      {"150", 99, 7}, {"100", 99, 7}, {"-5", 0, 3},   {"0", 0, 3}, {"abc", 0, 3},
      {"50", 49, 7},  {"50", 50, 3},  {"50", 149, 7}, {"", 0, 3},  {"12abc", 0, 3},
  };
  for (const Case& c : cases) {
    const SetupConfiguration config = {{"BrowserManagerRatio", c.ratio}};
    EXPECT_EQ(DecidePartnerOffer(config, 2, [&c] { return c.draw; }), c.mode) << c.ratio << " " << c.draw;
  }
  // The offer bit that comes in as part of 6 is cleared when no ratio is configured.
  EXPECT_EQ(DecidePartnerOffer({}, 6, [] { return 0u; }), 3) << "no ratio: no browser manager";
}

TEST(SetupConfiguration, UserAgentAndServerPaths) {
  TempEnv env;
  // An empty installation id is replaced by the fixed id, and dstr appears only once a channel is
  // stored.
  EXPECT_EQ(BuildUserAgent(L""), L"User-Agent: Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\",\"id\":"
                                 L"\"63A7BB0C3D9A2845C809DBC72D285EF4\"}");
  sys::SetTempUpdateChannel(L"beta x");
  EXPECT_EQ(BuildUserAgent(L"ID1"), L"User-Agent: Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\","
                                    L"\"dstr\":\"beta x\",\"id\":\"ID1\"}");
  // Values from the command line and the registry can neither end their
  // string nor start a header line of their own.
  sys::SetTempUpdateChannel(L"b\\x\"");
  EXPECT_EQ(BuildUserAgent(L"ID\r\nRange: bytes=5-"),
            L"User-Agent: Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\","
            L"\"dstr\":\"b\\\\x\\\"\",\"id\":\"ID\\u000d\\u000aRange: bytes=5-\"}");
  EXPECT_EQ(ConfigurationServerPath(), L"share/dist/NebrixDiskSetup.config");
  EXPECT_EQ(InstallerServerPath(), L"share/dist/NebrixDisk30Setup_x64.exe?root");
  // Once UpdateType holds the test value, both paths move under test_update.
  sys::SetDwordValue(sys::GetPermanentKeyPath(), L"UpdateType", 12062012, sys::HKCU);
  EXPECT_EQ(ConfigurationServerPath(), L"share/dist/test_update/NebrixDiskSetup.config");
  EXPECT_EQ(InstallerServerPath(), L"share/dist/test_update/NebrixDisk30Setup_x64.exe?root");
}

TEST(SetupTag, OnlyAWholeTagCounts) {
  const std::string good = R"({"key":"K1","nxuid":"U","date":"2026-12-12","src":"site"})";
  struct Case {
    std::string image;
    bool found;
  };
  // A tag block may follow other bytes, and with two whole blocks the later one is returned.
  // Truncated blocks, non-JSON text, missing or non-string members, oversized or deeply nested
  // text and an empty block all give no tag.
  const Case cases[] = {
      {"ELF..." + MakeSetupTagBlock(good), true},
      {"ELF..." + MakeSetupTagBlock("  \n" + good + std::string("\n\0garbage after NUL", 20)), true},
      {"ELF..." + MakeSetupTagBlock(R"({"key":"old","nxuid":"","date":"","src":""})") + MakeSetupTagBlock(good), true},
      {"no tag at all", false},
      {"ELF..." + MakeSetupTagBlock(good).substr(0, 60), false},                       // truncated: no end marker
      {"ELF..." + MakeSetupTagBlock("not json"), false},
      {"ELF..." + MakeSetupTagBlock(R"({"key":"K1","nxuid":"U","date":"d"})"), false},  // a member missing
      {"ELF..." + MakeSetupTagBlock(R"({"key":{"a":"b"},"nxuid":"U","date":"d","src":"s"})"), false},
      {"ELF..." + MakeSetupTagBlock(std::string(5'000'000, '{')), false},               // huge and hostile
      // Nested deeper than any tag: refused before the recursive reader runs.
      {"ELF..." + MakeSetupTagBlock("{\"key\":" + std::string(100'000, '[')), false},
      {"ELF..." + MakeSetupTagBlock("{\"key\":" + std::string(60'000, '[')), false},
      {"ELF..." + MakeSetupTagBlock("{\"key\":\"K1\",\"nxuid\":\"" + std::string(70'000, 'u') +
                                    "\",\"date\":\"d\",\"src\":\"site\"}"),
       false},  // longer than a tag can be
      {"ELF..." + MakeSetupTagBlock(""), false},
  };
  for (const Case& c : cases) {
    const auto tag = ParseSetupTag(c.image);
    EXPECT_EQ(tag.has_value(), c.found) << c.image.substr(0, 120);
    if (tag && c.found) {
      EXPECT_EQ(tag->key, "K1");
      EXPECT_EQ(tag->src, "site");
    }
  }
}

}  // namespace
}  // namespace setup

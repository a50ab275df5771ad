// The name an error report gets (the question itself: src/diag/report_question_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "diag/error_report.h"
#include "diag/report_name.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "support/temp_env.h"
#include "telemetry/activity_store.h"

namespace {

using testing_support::TempEnv;
using testing_support::WriteFile;

// Fixes the locale and clears recorded telemetry before and after each test, so no test sees
// another's events.
class ReportQuestionTest : public ::testing::Test {
 protected:
  ReportQuestionTest() {
    env_.Set("LC_ALL", "C.UTF-8");
    telemetry::ReplaceEvents({});
  }
  ~ReportQuestionTest() override { telemetry::ReplaceEvents({}); }
  // The file the machine identifier is read from, under the temporary home.
  std::string RoamingUi() const { return env_.Path("home/.config/Nebrix/ui"); }
  TempEnv env_;
};

TEST_F(ReportQuestionTest, TheMachineIdentifierComesFromAWholeUiFileOnly) {
  // An upper-case GUID in braces, 38 characters: the form GetMachineUid returns when it makes a
  // new one.
  const std::regex braced(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    std::string uid;  // empty: a new braced GUID
  } cases[] = {
      {"a whole file", [](const std::string& p) { WriteFile(p, "{01234567-89AB-CDEF-0123-456789ABCDEF}"); },
       "0123456789ABCDEF0123456789ABCDEF"},
      {"no file", [](const std::string&) {}, ""},
      {"one byte short", [](const std::string& p) { WriteFile(p, "{01234567-89AB-CDEF-0123-456789ABCDE}"); }, ""},
      {"extra dashes", [](const std::string& p) { WriteFile(p, "{01234567-89AB-CDEF-0123-456789AB-DEF}"); }, ""},
      {"a FIFO", [](const std::string& p) {
         // A FIFO at the path would hold up a plain blocking open for reading until a writer came;
         // this case expects a fresh GUID instead.
         std::filesystem::create_directories(std::filesystem::path(p).parent_path());
         ::mkfifo(p.c_str(), 0600);
       }, ""},
  };
  for (const auto& c : cases) {
    // Removes whatever the previous case left, so each case starts without the file.
    std::filesystem::remove_all(env_.Path("home/.config/Nebrix"));
    c.write(RoamingUi());
    // From a whole file the braces and dashes are dropped, so the 38-character text gives the
    // 32-character value expected above.
    const std::string first = platform::ToUtf8(diag::GetMachineUid());
    if (!c.uid.empty()) {
      EXPECT_EQ(first, c.uid) << c.name;
      continue;
    }
    EXPECT_TRUE(std::regex_match(first, braced)) << c.name << ": " << first;
    // A second call gives a different GUID, so nothing made on the first call is reused.
    EXPECT_NE(platform::ToUtf8(diag::GetMachineUid()), first) << c.name << ": a new one every time";
  }
}

TEST_F(ReportQuestionTest, TheArchiveNameCarriesTheDateTheNameAndASuffix) {
  WriteFile(RoamingUi(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // The first group holds the identifier or the user part, and the second holds the suffix.
  const std::regex dated(R"(\d{4}-\d\d-\d\d_\d\d-\d\d_Win_(.*)_9990_(.*)\.zip)");
  const struct {
    std::wstring user;
    std::string name, suffix;  // empty suffix: six characters of a braced GUID
  } cases[] = {
      {L"", "0123456789ABCDEF0123456789ABCDEF", "123456"},
      {L"john.doe@mail.example", "john-doe-mail-example", "123456"},
  };
  // With the file present, the suffix is six characters of the identifier from its second
  // character on: 0123456789ABCDEF... gives 123456. A user name replaces the identifier, with its
  // dot and at sign each turned into a dash.
  for (const auto& c : cases) {
    std::smatch parts;
    const std::string name = platform::ToUtf8(diag::GenerateZipName(c.user));
    ASSERT_TRUE(std::regex_match(name, parts, dated)) << name;
    EXPECT_EQ(parts[1], c.name);
    EXPECT_EQ(parts[2], c.suffix);
  }
  // Without the file: a braced GUID as the name, six characters of another
  // one (from its second character on) as the suffix.
  std::filesystem::remove(RoamingUi());
  std::smatch parts;
  const std::string name = platform::ToUtf8(diag::GenerateZipName(L""));
  ASSERT_TRUE(std::regex_match(name, parts, dated)) << name;
  EXPECT_TRUE(std::regex_match(parts[1].str(), std::regex(R"(\{[0-9A-F-]{36}\})"))) << name;
  EXPECT_TRUE(std::regex_match(parts[2].str(), std::regex(R"([0-9A-F]{6})"))) << name;
  // These are the six hex digits after the name's brace; they would equal the suffix only if the
  // same GUID were used for both.
  EXPECT_NE(parts[1].str().substr(1, 6), parts[2].str()) << "the suffix comes from a second identifier";
}

}  // namespace

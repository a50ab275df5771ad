// The offer of an error report in the failing process: the question, its
// answers, and the name the report gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "diag/error_report.h"
#include "diag/report_name.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "support/temp_env.h"
#include "telemetry/activity_store.h"

namespace {

using testing_support::TempEnv;
using testing_support::WriteFile;

// Records the programs the question would start instead of starting them.
class RecordingStarts : public platform::Env {
 public:
  platform::ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>*) override {
    started.push_back(platform::ToUtf8(commandLine));
    return 4242;
  }
  std::vector<std::string> started;
};

class ReportQuestionTest : public ::testing::Test {
 protected:
  ReportQuestionTest() {
    env_.Set("LC_ALL", "C.UTF-8");
    telemetry::ReplaceEvents({});
  }
  ~ReportQuestionTest() override {
    platform::SetMessagePresenter(nullptr);
    telemetry::ReplaceEvents({});
  }
  std::string RoamingUi() const { return env_.Path("home/.config/Nebrix/ui"); }
  TempEnv env_;
};

// Code 3 only explains (OK alone); No to the question starts nothing; Yes
// starts the report process and opens the feedback page through the click
// counter, and counts 28330.
TEST_F(ReportQuestionTest, OnlyYesStartsTheReport) {
  const struct {
    int code;
    platform::MessageResult answer;
    int text;
    bool yesNo;
    bool starts;
  } cases[] = {{3, platform::MessageResult::Ok, 1500, false, false},
               {2, platform::MessageResult::No, 1160, true, false},
               {4, platform::MessageResult::No, 1160, true, false},
               {2, platform::MessageResult::Yes, 1160, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.answer == platform::MessageResult::Yes ? " yes" : " no"));
    telemetry::ReplaceEvents({});
    std::wstring shown, caption;
    bool yesNo = false;
    platform::SetMessagePresenter([&](std::wstring_view text, std::wstring_view title, const platform::MessageOptions& o) {
      shown = text;
      caption = title;
      yesNo = o.buttons == platform::MessageButtons::YesNo;
      return c.answer;
    });
    RecordingStarts starts;
    diag::AskForReport(c.code, L"click.example", starts);
    EXPECT_EQ(shown, strings::LoadString(c.text));
    EXPECT_EQ(caption, strings::LoadString(1120));
    EXPECT_EQ(yesNo, c.yesNo);
    EXPECT_EQ(telemetry::HasEvent(28330), c.starts);
    if (!c.starts) {
      EXPECT_TRUE(starts.started.empty());
      continue;
    }
    ASSERT_EQ(starts.started.size(), 2u);
    EXPECT_NE(starts.started[0].find("\" -nosendtelemetry -sendreport \""), std::string::npos) << starts.started[0];
    EXPECT_EQ(starts.started[1].rfind("xdg-open \"", 0), 0u) << starts.started[1];
    EXPECT_NE(starts.started[1].find("click.example/redir/"), std::string::npos) << starts.started[1];
    EXPECT_NE(starts.started[1].find("fileaddr="), std::string::npos) << "the page names the report";
  }
}

TEST_F(ReportQuestionTest, TheMachineIdentifierComesFromAWholeUiFileOnly) {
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
         std::filesystem::create_directories(std::filesystem::path(p).parent_path());
         ::mkfifo(p.c_str(), 0600);
       }, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(env_.Path("home/.config/Nebrix"));
    c.write(RoamingUi());
    const std::string first = platform::ToUtf8(diag::GetMachineUid());
    if (!c.uid.empty()) {
      EXPECT_EQ(first, c.uid) << c.name;
      continue;
    }
    EXPECT_TRUE(std::regex_match(first, braced)) << c.name << ": " << first;
    EXPECT_NE(platform::ToUtf8(diag::GetMachineUid()), first) << c.name << ": a new one every time";
  }
}

TEST_F(ReportQuestionTest, TheArchiveNameCarriesTheDateTheNameAndASuffix) {
  WriteFile(RoamingUi(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  const std::regex dated(R"(\d{4}-\d\d-\d\d_\d\d-\d\d_Win_(.*)_9990_(.*)\.zip)");
  const struct {
    std::wstring user;
    std::string name, suffix;  // empty suffix: six characters of a braced GUID
  } cases[] = {
      {L"", "0123456789ABCDEF0123456789ABCDEF", "123456"},
      {L"john.doe@mail.example", "john-doe-mail-example", "123456"},
  };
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
  EXPECT_NE(parts[1].str().substr(1, 6), parts[2].str()) << "the suffix comes from a second identifier";
}

}  // namespace

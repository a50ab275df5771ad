// The offer of an error report in the failing process: the question, its
// answers, and what Yes starts, on either system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/error_report.h"
#include "platform/env.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "telemetry/activity_store.h"

namespace {

// Records the programs the question would start and the pages it would
// open instead of starting and opening them.
class RecordingStarts : public platform::Env {
 public:
  platform::ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>*) override {
    started.push_back(platform::ToUtf8(commandLine));
    return 4242;
  }
  bool ShellOpen(const std::wstring& target) override {
    opened.push_back(platform::ToUtf8(target));
    return true;
  }
  std::vector<std::string> started, opened;
};

class ReportQuestionTest : public ::testing::Test {
 protected:
  ReportQuestionTest() { telemetry::ReplaceEvents({}); }
  ~ReportQuestionTest() override {
    platform::SetMessagePresenter(nullptr);
    telemetry::ReplaceEvents({});
  }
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
      EXPECT_TRUE(starts.opened.empty());
      continue;
    }
    ASSERT_EQ(starts.started.size(), 1u);
    EXPECT_NE(starts.started[0].find("\" -nosendtelemetry -sendreport \""), std::string::npos) << starts.started[0];
    ASSERT_EQ(starts.opened.size(), 1u);
    EXPECT_NE(starts.opened[0].find("click.example/redir/"), std::string::npos) << starts.opened[0];
    EXPECT_NE(starts.opened[0].find("fileaddr="), std::string::npos) << "the page names the report";
  }
}

}  // namespace

/*
 * Pins the wizard rules case by case: each table pairs inputs with the expected result and streams
 * the inputs on failure, so a changed rule shows which row moved.
 */
#include "ui/wizard_rules.h"

#include <gtest/gtest.h>

#include "platform/known_folders.h"
#include "platform/path.h"
#include "support/temp_env.h"
#include "sys/registry.h"
#include "telemetry/activity_codes.h"

namespace ui {
namespace {

using platform::MessageResult;

// The dark wordmark stays readable on the dark pages of high contrast.
TEST(WizardRules, ALightPlateOnlyOnDarkPages) {
  // 128,128,128 lies just above the 127.5 threshold and 100,100,100 below it, so together the two
  // rows bound the cut.
  const struct {
    int r, g, b;
    bool plate;
  } cases[] = {{255, 255, 255, false}, {0, 0, 0, true}, {0, 0, 128, true}, {255, 255, 0, false}, {128, 128, 128, false},
               {100, 100, 100, true}};
  for (const auto& c : cases) EXPECT_EQ(NeedsLightPlate(c.r, c.g, c.b), c.plate) << c.r << " " << c.g << " " << c.b;
}

TEST(WizardRules, ClosingIsRefusedAskedOrDone) {
  struct Case {
    bool closing;
    int questionsOpen;
    SetupState state;
    bool engineRuns;
    CloseStep step;
  };
  // Each row after the first, AskFirst one changes one input, so it shows which condition alone
  // turns asking into closing or ignoring; InstallerStarted is not refused, so it closes at once.
  const Case cases[] = {
      {false, 0, ISetupEvents::Downloading, true, CloseStep::AskFirst},
      {false, 0, ISetupEvents::Downloading, false, CloseStep::CloseNow},  // no engine: nothing to ask about
      {false, 0, ISetupEvents::Idle, true, CloseStep::CloseNow},
      {false, 0, ISetupEvents::InstallerStarted, true, CloseStep::CloseNow},
      {false, 0, ISetupEvents::Installing, true, CloseStep::Ignore},      // the installer is being started
      {false, 0, ISetupEvents::Extracting, true, CloseStep::Ignore},
      {false, 1, ISetupEvents::Downloading, true, CloseStep::Ignore},     // a question is open
      {true, 0, ISetupEvents::Downloading, true, CloseStep::Ignore},      // closing already
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloseStepFor(c.closing, c.questionsOpen, c.state, c.engineRuns), c.step)
        << c.closing << " " << c.questionsOpen << " " << c.state << " " << c.engineRuns;
  }
  // The button is disabled only while installing; Downloading stands for the enabled states.
  EXPECT_FALSE(CloseButtonEnabled(ISetupEvents::Installing));
  EXPECT_TRUE(CloseButtonEnabled(ISetupEvents::Downloading));
}

// What came from the engine during the question decides first: a failure
// (closing) or the installer's start keeps the wizard from closing itself.
TEST(WizardRules, TheAnswerCountsOnlyIfNothingHappenedMeanwhile) {
  // Only a Yes with no closing and no installer start closes; each following line breaks one of
  // these conditions.
  EXPECT_TRUE(CloseAfterQuestion(false, ISetupEvents::Downloading, MessageResult::Yes));
  EXPECT_FALSE(CloseAfterQuestion(false, ISetupEvents::Downloading, MessageResult::No));
  EXPECT_FALSE(CloseAfterQuestion(true, ISetupEvents::Downloading, MessageResult::Yes));
  EXPECT_FALSE(CloseAfterQuestion(false, ISetupEvents::Installing, MessageResult::Yes));
  EXPECT_FALSE(CloseAfterQuestion(false, ISetupEvents::Extracting, MessageResult::Yes));
}

TEST(WizardRules, EachErrorHasItsMessageOrQuestionAndActivity) {
  namespace activity = telemetry::activity;
  struct Case {
    SetupError error;
    std::int32_t activity;
    int report, text, caption;
  };
  // Launch errors carry report question 2 or 3 and no message text, the others a message and no
  // question; UnexpectedError takes the default branch.
  const Case cases[] = {
      {ISetupEvents::DownloadFailed, activity::kDownloadFailedShown, 0, 1060, 1120},
      {ISetupEvents::ExtractFailed, 0, 0, 1210, 1120},
      {ISetupEvents::LaunchFailed, activity::kLauncherFailed, 2, 0, 0},
      {ISetupEvents::LaunchNeedsSecondaryLogon, activity::kLauncherSecondaryLogon, 3, 0, 0},
      {ISetupEvents::UnexpectedError, 0, 0, 1120, 1140},
  };
  // Icons are not compared here.
  for (const Case& c : cases) {
    const ErrorReaction r = ReactionTo(c.error);
    EXPECT_EQ(r.activity, c.activity) << c.error;
    EXPECT_EQ(r.reportQuestion, c.report) << c.error;
    EXPECT_EQ(r.text, c.text) << c.error;
    EXPECT_EQ(r.caption, c.caption) << c.error;
  }
}

TEST(WizardRules, ThePartnerPagesBoxesAndTheChoiceTheyMake) {
  // Renders the offers of a mode as id:label pairs in shown order, so one string checks order, ids
  // and labels together.
  auto ids = [](int mode) {
    std::wstring out;
    for (const Offer& o : OffersFor(mode)) out += std::to_wstring(o.id) + L":" + std::to_wstring(o.text) + L" ";
    return out;
  };
  EXPECT_EQ(ids(PartnerModeConfigured), L"1000:1021 1001:1155 ");
  EXPECT_EQ(ids(PartnerModeConfigured | PartnerModeBrowser), L"1000:1530 1001:1155 ");
  EXPECT_EQ(ids(PartnerModeConfigured | PartnerModeBrowser | PartnerModeBrowserManager),
            L"1000:1530 1001:1155 1002:1534 ");
  // Only the browser-manager bit selects 1533.
  EXPECT_EQ(LicenceText(PartnerModeBrowserManager), 1533);
  EXPECT_EQ(LicenceText(PartnerModeBrowser), 1532);
  // 27 is 8 + 3 + 16, all three boxes checked.
  EXPECT_EQ(PartnerChoice(true, true, true), 27u);
  EXPECT_EQ(PartnerChoice(true, false, false), 8u);
  EXPECT_EQ(PartnerChoice(false, true, false), 3u);
  EXPECT_EQ(PartnerChoice(false, false, true), 16u);
  EXPECT_EQ(PartnerChoice(false, false, false), 0u);
  // A single checked box is enough for 1535.
  EXPECT_EQ(HintText(true), 1535);
  EXPECT_EQ(HintText(false), 1536);
}

TEST(WizardRules, TheRootFolderComesFromTheRegistryElseTheProfile) {
  // The first expectation needs the user's product key to hold no non-empty value under that name;
  // the second writes one, and the stored value then wins over the profile.
  testing_support::TempEnv env;
  const std::wstring profile = platform::GetKnownFolderPath(platform::KnownFolder::Profile);
  EXPECT_EQ(DefaultRootFolder(), platform::JoinPath(profile, L"NebrixDisk2"));
  sys::SetStringValue(sys::GetProductKeyPath(), L"RootFodler", L"D:\\Disk", sys::HKCU);
  EXPECT_EQ(DefaultRootFolder(), L"D:\\Disk");
}

}  // namespace
}  // namespace ui

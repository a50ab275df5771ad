// The wizard's building blocks in real windows under Xvfb, driven from
// outside with xdotool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::TempEnv;
using testing_support::WriteFile;
using testing_support::Xvfb;
using testing_support::XdoTool;

class UiControlsTest : public ::testing::Test {
 protected:
  UiControlsTest() {
    env_.Set("DISPLAY", xvfb_.display());
    env_.Set("LC_ALL", "C.UTF-8");
    testing_support::InstallRecordingBrowser(env_);
    testing_support::MakeTestServices(env_.Path("svc.ini"), "click_host=click.example");
    env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  }
  Xvfb xvfb_;
  TempEnv env_;
};

// A link wrapped over two lines, clicked on its second line, reaches the
// browser as the click counter's redirect address.
TEST_F(UiControlsTest, AWrappedLinkClickedOnItsSecondLineOpensTheRedirect) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  RunningProgram gallery(NXGALLERY_BINARY,
                         {"link", "150", "Read the <a href=\"licence https://legal.example/terms\">licence agreement of "
                                         "the product</a> first"});
  std::vector<std::pair<int, int>> words;
  while (auto line = gallery.ReadLine(10s)) {
    if (*line == "painted") break;
    int x = 0, y = 0;
    if (std::sscanf(line->c_str(), "link %d %d", &x, &y) == 2) words.emplace_back(x, y);
  }
  ASSERT_GE(words.size(), 3u);
  ASSERT_GT(words.back().second, words.front().second) << "the link wraps onto a second line";
  const auto [x, y] = words.back();  // a word of the second line
  ASSERT_EQ(XdoTool(xvfb_.display(), "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
  EXPECT_EQ(gallery.ReadLine(10s).value_or(""), "opened licence https://legal.example/terms");
  EXPECT_EQ(testing_support::BrowserRequests(env_),
            "https://click.example/redir/dtype=stred/pid=2/cid=72021/path=licence.win.en/*data=url%3Dhttps%253A//"
            "legal.example/terms\n");
  EXPECT_EQ(gallery.Wait(10s), std::optional<int>(0));
}

// A double click on a link opens it once.
TEST_F(UiControlsTest, ADoubleClickOpensTheLinkOnce) {
  ASSERT_FALSE(xvfb_.display().empty());
  RunningProgram gallery(NXGALLERY_BINARY, {"link", "400", "See <a href=\"https://x.example/\">the page</a>"});
  std::vector<std::pair<int, int>> words;
  while (auto line = gallery.ReadLine(10s)) {
    if (*line == "painted") break;
    int x = 0, y = 0;
    if (std::sscanf(line->c_str(), "link %d %d", &x, &y) == 2) words.emplace_back(x, y);
  }
  ASSERT_FALSE(words.empty());
  const auto [x, y] = words.front();
  XdoTool(xvfb_.display(), "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1");
  EXPECT_EQ(gallery.ReadLine(10s).value_or(""), "opened https://x.example/");
  EXPECT_EQ(gallery.ReadLine(3s), std::nullopt) << "opened a second time";
  EXPECT_EQ(gallery.Wait(10s), std::optional<int>(0));
}

// A press on plain text released on the link opens nothing.
TEST_F(UiControlsTest, APressOutsideTheLinkOpensNothing) {
  ASSERT_FALSE(xvfb_.display().empty());
  RunningProgram gallery(NXGALLERY_BINARY, {"link", "400", "Plain words then <a href=\"https://x.example/\">a link</a>"});
  std::vector<std::pair<int, int>> words;
  while (auto line = gallery.ReadLine(10s)) {
    if (*line == "painted") break;
    int x = 0, y = 0;
    if (std::sscanf(line->c_str(), "link %d %d", &x, &y) == 2) words.emplace_back(x, y);
  }
  ASSERT_FALSE(words.empty());
  const auto [x, y] = words.front();
  XdoTool(xvfb_.display(), "mousemove 5 " + std::to_string(y) + " mousedown 1 mousemove " + std::to_string(x) + " " +
                               std::to_string(y) + " mouseup 1");
  EXPECT_EQ(gallery.ReadLine(2s), std::nullopt) << "nothing opened";
  EXPECT_FALSE(FileExists(env_.Path("browser-args")));
}

// A message box is a real modal dialog: Return presses its default button.
TEST_F(UiControlsTest, AMessageBoxAnswersWithTheButtonPressed) {
  ASSERT_FALSE(xvfb_.display().empty());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"message", "yesno"}, "Yes"}, {{"message", "yesno", "no"}, "No"}, {{"message", "ok"}, "Ok"}};
  for (const auto& [args, answer] : cases) {
    RunningProgram gallery(NXGALLERY_BINARY, args);
    EXPECT_EQ(XdoTool(xvfb_.display(), "search --sync --name \"nxgallery question\" windowfocus --sync key Return"), 0);
    EXPECT_EQ(gallery.ReadLine(10s).value_or(""), answer) << args.back();
    EXPECT_EQ(gallery.Wait(10s), std::optional<int>(0));
  }
}

// The task dialog: at least 266 dialog units wide with short captions,
// its icons, Escape answers the Cancel button's id, a verification box
// without text is hidden and reads false even when asked to start checked,
// and the result callback runs once the dialog's loop has ended.
TEST_F(UiControlsTest, TheTaskDialogsWidthEscapeAndVerificationBox) {
  ASSERT_FALSE(xvfb_.display().empty());
  const struct {
    std::vector<std::string> args;
    std::string verification, result;
  } cases[] = {{{"task"}, "hidden", "result 2 false"},
               {{"task", "", "checked"}, "hidden", "result 2 false"},
               {{"task", "Do not ask again"}, "shown", "result 2 false"},
               {{"task", "Do not ask again", "checked"}, "shown", "result 2 true"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args[1] + " checked" : c.args.back());
    RunningProgram gallery(NXGALLERY_BINARY, c.args);
    int width = 0;
    ASSERT_EQ(std::sscanf(gallery.ReadLine(10s).value_or("").c_str(), "width-du %d", &width), 1);
    EXPECT_GE(width, 266);
    EXPECT_EQ(gallery.ReadLine(10s).value_or(""), "verification " + c.verification);
    int icons = 0;
    EXPECT_EQ(std::sscanf(gallery.ReadLine(10s).value_or("").c_str(), "icons %d", &icons), 1);
    EXPECT_GE(icons, 2) << "the big and the small icon";
    EXPECT_EQ(testing_support::KeysTo(xvfb_.display(), gallery.pid(), "Escape"), 0);
    EXPECT_EQ(gallery.ReadLine(10s).value_or(""), "callback 2 after the loop");
    EXPECT_EQ(gallery.ReadLine(10s).value_or(""), c.result);
    EXPECT_EQ(gallery.Wait(10s), std::optional<int>(0));
  }
}

}  // namespace

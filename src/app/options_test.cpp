/*
 * Tests the option table by running the real CommandLineParser over sample argument lists and
 * rendering everything it set into one comparable line. ParseCommandLine builds a parser,
 * registers the options with a report function that records archive names, parses, and walks the
 * value options only on a valid parse. Summary prints the flags, values, hide mode and installer
 * switches in a fixed order, so each case is one expected string. Separate tests cover the
 * platform difference for "/", the error message on unknown options, the early end of a run at
 * "sendreport" and an empty argument vector.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "diag_core/report_mode.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace app {
namespace {

struct Parsed {
  CommandLineOptions options;
  CommandLineParser::WalkResult walk;
  bool valid = false;
  std::vector<std::wstring> errors;
  std::vector<std::wstring> reports;  // archive names passed to sendreport
};

Parsed ParseCommandLine(std::vector<std::wstring> args, bool reportSent = true) {
  Parsed p;
  // The parser takes the first element as the program path, so each case lists only the arguments
  // after it.
  args.insert(args.begin(), L"NebrixDiskSetup");
  CommandLineParser parser(args, [&p](std::wstring_view m) { p.errors.emplace_back(m); });
  RegisterOptions(parser, p.options, [&p, reportSent](const std::wstring& zip) {
    p.reports.push_back(zip);
    return reportSent;
  });
  parser.Parse();
  // The walk runs only on a valid parse, as in ParseAndRun; otherwise `walk` keeps its default
  // values, which the expected strings show as handled=1 result=1.
  if (parser.valid()) p.walk = parser.WalkValueOptions();
  p.valid = parser.valid();
  return p;
}

// One line that shows everything the table of options sets.
std::string Summary(const Parsed& p) {
  const CommandLineOptions& o = p.options;
  std::ostringstream s;
  // Booleans stream as 1 and 0, so "valid=1" means the command line was accepted.
  s << "valid=" << p.valid << " handled=" << p.walk.handled << " result=" << p.walk.result << " flags=";
  const std::pair<const char*, bool> flags[] = {
      {"permachine", o.permachine}, {"nodesktop", o.nodesktop}, {"nowizardfocus", o.nowizardfocus},
      {"norestart", o.norestart}, {"silent", o.silent}, {"launchdisk", o.launchdisk}, {"install", o.install},
      {"uninstall", o.uninstall}, {"hidewizard", o.hidewizard}, {"startdisk", o.startDisk},
      {"retranslate", o.retranslate}, {"silentinauditmode", o.silentinauditmode},
      {"delayautostart", o.delayautostart}, {"hidewizardcomplete", o.hidewizardcomplete},
      {"nosendtelemetry", o.nosendtelemetry}, {"uselocalinstaller", o.uselocalinstaller}, {"upgrade", o.upgrade},
      {"authorize", o.authorize}, {"upgradefromdisk1", o.upgradeFromDisk1}, {"nolicence", o.nolicence}};
  for (const auto& [name, set] : flags) {
    // Each set flag is followed by a comma and the list is in table order, so "flags=silent,"
    // means only silent was set.
    if (set) s << name << ",";
  }
  const std::uint32_t self = platform::CurrentProcessId();
  // A pid equal to this test's own process id prints as "self", so the fallback cases for "0" or a
  // missing value need no knowledge of the running pid.
  s << " pid=" << (o.userProcessId == self && self != 0 ? "self" : std::to_string(o.userProcessId));
  s << " root=" << platform::ToUtf8(o.rootFolder) << " token=" << platform::ToUtf8(o.token);
  s << " dstr=" << (o.dstr ? "[" + platform::ToUtf8(*o.dstr) + "]" : "-");
  s << " iid=" << (o.iid ? "[" + platform::ToUtf8(*o.iid) + "]" : "-");
  // The installation id does not affect the switches, so an empty one is enough here.
  s << " hide=" << WizardHideMode(o) << " switches=[" << platform::ToUtf8(MakeSetupParams(o, L"").installerSwitches)
    << "]";
  return s.str();
}

struct Case {
  std::vector<std::wstring> args;
  std::string expected;
};

// An invalid line still shows values stored before the unknown option, as in "-silent -bogus",
// where silent is set. "-dstr" without a value gives a present empty value, printed as "[]", not
// "-".
TEST(OptionTable, ParsesCommandLines) {
  const Case cases[] = {
      {{}, "valid=1 handled=0 result=0 flags= pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      // Names ignore case and may start with "/"; a value after a flag is dropped.
      {{L"-SILENT", L"dropped"}, "valid=1 handled=0 result=0 flags=silent, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"/Silent"}, "valid=1 handled=0 result=0 flags=silent, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-startDisk", L"-StartDisk"}, "valid=1 handled=0 result=0 flags=startdisk, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      // Arguments before the first option are ignored.
      {{L"stray", L"", L"-upgrade"}, "valid=1 handled=0 result=0 flags=upgrade, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-userpid", L"1234", L"C:\\Folder", L"-silent"},
       "valid=1 handled=0 result=0 flags=silent, pid=1234 root=C:\\Folder token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-userpid", L"0"}, "valid=1 handled=0 result=0 flags= pid=self root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-userpid"}, "valid=1 handled=0 result=0 flags= pid=self root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-userpid", L"12abc"}, "valid=1 handled=0 result=0 flags= pid=12 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-userpid", L"99999999999"},
       "valid=1 handled=0 result=0 flags= pid=4294967295 root= token= dstr=- iid=- hide=0 switches=[]"},
      // The later of two value options wins, also over its root folder.
      {{L"-userpid", L"5", L"C:\\a", L"-userpid", L"6"},
       "valid=1 handled=0 result=0 flags= pid=6 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-settoken", L"Tok+en==", L"-settoken", L"AbC"},
       "valid=1 handled=0 result=0 flags= pid=0 root= token=AbC dstr=- iid=- hide=0 switches=[]"},
      {{L"-dstr", L"Browser", L"-iid", L"0123"},
       "valid=1 handled=0 result=0 flags= pid=0 root= token= dstr=[Browser] iid=[0123] hide=0 switches=[]"},
      {{L"-dstr"}, "valid=1 handled=0 result=0 flags= pid=0 root= token= dstr=[] iid=- hide=0 switches=[]"},
      {{L"-hidewizard"}, "valid=1 handled=0 result=0 flags=hidewizard, pid=0 root= token= dstr=- iid=- hide=1 switches=[]"},
      {{L"-hidewizard", L"-hidewizardcomplete"},
       "valid=1 handled=0 result=0 flags=hidewizard,hidewizardcomplete, pid=0 root= token= dstr=- iid=- hide=2 switches=[]"},
      // The switches keep their fixed order whatever the order of the options.
      {{L"-delayautostart", L"-silentinauditmode", L"-norestart", L"-nowizardfocus", L"-nodesktop", L"-permachine"},
       "valid=1 handled=0 result=0 flags=permachine,nodesktop,nowizardfocus,norestart,silentinauditmode,delayautostart, "
       "pid=0 root= token= dstr=- iid=- hide=0 switches=[ -permachine -nodesktop -nowizardfocus -norestart "
       "-silentinauditmode -delayautostart]"},
      {{L"-install", L"-uninstall", L"-launchdisk", L"-retranslate", L"-nosendtelemetry", L"-uselocalinstaller",
        L"-authorize", L"-upgradeFromDisk1", L"-nolicence"},
       "valid=1 handled=0 result=0 flags=launchdisk,install,uninstall,retranslate,nosendtelemetry,uselocalinstaller,"
       "authorize,upgradefromdisk1,nolicence, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      // Unknown options, with either prefix, make the command line invalid.
      {{L"-silent", L"-bogus"}, "valid=0 handled=1 result=1 flags=silent, pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-"}, "valid=0 handled=1 result=1 flags= pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
  };
  // The arguments are joined into the failure message, so a failing case names its command line.
  for (const Case& c : cases) {
    const Parsed p = ParseCommandLine(c.args);
    std::string line;
    for (const auto& a : c.args) line += platform::ToUtf8(a) + " ";
    EXPECT_EQ(Summary(p), c.expected) << "command line: " << line;
  }
}

// On Linux every absolute path starts with "/" (and so may a token), so
// there "/name" is an option only when the name is one; on Windows "/" always
// starts an option.
TEST(OptionTable, ASlashStartsAnOptionAlwaysOnlyOnWindows) {
  // Each case has one expected line per platform, picked at run time.
  struct SlashCase {
    std::vector<std::wstring> args;
    std::string linux, windows;
  };
  const SlashCase cases[] = {
      {{L"-userpid", L"77", L"/home/user/Nebrix Disk"},
       "valid=1 handled=0 result=0 flags= pid=77 root=/home/user/Nebrix Disk token= dstr=- iid=- hide=0 switches=[]",
       "valid=0 handled=1 result=1 flags= pid=77 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"-settoken", L"/Tok+en=="},
       "valid=1 handled=0 result=0 flags= pid=0 root= token=/Tok+en== dstr=- iid=- hide=0 switches=[]",
       "valid=0 handled=1 result=1 flags= pid=0 root= token= dstr=- iid=- hide=0 switches=[]"},
      {{L"/userpid", L"5", L"/SILENT"},
       "valid=1 handled=0 result=0 flags=silent, pid=5 root= token= dstr=- iid=- hide=0 switches=[]",
       "valid=1 handled=0 result=0 flags=silent, pid=5 root= token= dstr=- iid=- hide=0 switches=[]"},
  };
  // True on Windows, where "/home/user/..." and "/Tok+en==" are read as unknown options and make
  // the line invalid.
  const bool windows = platform::SlashAlwaysStartsAnOption();
  for (const SlashCase& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += platform::ToUtf8(a) + " ";
    EXPECT_EQ(Summary(ParseCommandLine(c.args)), windows ? c.windows : c.linux) << "command line: " << line;
  }
}

TEST(OptionTable, UnknownOptionReportsInvalidArguments) {
  // The unknown option sits between two value options, so the test shows that options after it
  // take no effect and that exactly one error message is reported.
  const Parsed p = ParseCommandLine({L"-userpid", L"1", L"-nosuchoption", L"-iid", L"x"});
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.walk.result, 1);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0], L"invalid command line arguments");
  EXPECT_FALSE(p.options.iid.has_value()) << "the walk ends at the unknown option";
}

TEST(OptionTable, SendReportEndsTheRunWithItsResult) {
  // Report mode is global state, so it is cleared before and after the test to keep other tests
  // from seeing it.
  diag::SetReportMode(false);
  Parsed sent = ParseCommandLine({L"-nosendtelemetry", L"-sendreport", L"logs-42.zip", L"-iid", L"late"});
  EXPECT_TRUE(sent.walk.handled);
  EXPECT_EQ(sent.walk.result, 0);
  EXPECT_EQ(sent.reports, std::vector<std::wstring>{L"logs-42.zip"});
  // The flag before "sendreport" is still set, while the value option after it never runs.
  EXPECT_FALSE(sent.options.iid.has_value()) << "options after sendreport are not run";
  EXPECT_TRUE(sent.options.nosendtelemetry);
  EXPECT_TRUE(diag::IsReportMode());

  // A failed upload still ends the run as handled, with exit code 1.
  const Parsed failed = ParseCommandLine({L"-sendreport", L"x.zip"}, /*reportSent=*/false);
  EXPECT_TRUE(failed.walk.handled);
  EXPECT_EQ(failed.walk.result, 1);
  diag::SetReportMode(false);
}

// Built without ParseCommandLine, because that helper always inserts a program path and so could
// never pass an empty vector.
TEST(OptionTable, EmptyArgumentVectorIsInvalid) {
  bool called = false;
  CommandLineParser parser({}, [&called](std::wstring_view) { called = true; });
  EXPECT_FALSE(parser.Parse());
  EXPECT_FALSE(parser.valid());
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace app

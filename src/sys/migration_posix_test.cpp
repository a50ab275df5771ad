/*
 * Tests when the migration question is asked and how unreadable settings files are handled. The
 * fixture builds both generations in the test registry and the temporary home: installer files,
 * the registry values that point to them, uninstall commands, a client executable with a chosen
 * major version, and one settings XML per generation naming an account. Each case clears the
 * registry folder or the settings tree, rebuilds the installation, changes one piece and calls
 * IsMigrationConfirmationNeeded. The second test also installs a setup logger and searches its
 * file for the expected failure line.
 */
#include "sys/migration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "diag_core/logger.h"
#include "diag_core/setup_log.h"
#include "platform/text.h"
#include "support/temp_env.h"
#include "support/version_elf.h"
#include "sys/registry.h"

namespace sys {
namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

class MigrationTest : public ::testing::Test {
 public:
  // Both generations installed, signed in to accounts `one` and `two`.
  void InstallBoth(const std::string& one, const std::string& two, std::uint16_t major2 = 2) {
    // The 1.0 generation is its installer file plus InstallerPath and UninstallCommand under its
    // installer key. The cases below expect no question once the file or the UninstallCommand
    // value is gone.
    WriteFile(env_.Path("v1/installer"), "x");
    SetStringValue(L"Software\\Nebrix\\Nebrix.Disk.Installer3", L"InstallerPath", Wide(env_.Path("v1/installer")), HKCU);
    SetStringValue(L"Software\\Nebrix\\Nebrix.Disk.Installer3", L"UninstallCommand", L"uninstall-1", HKCU);
    // The 2.0 client is a file whose embedded version has major `major2`. The cases expect the
    // question only for major 2, not for 1, 3 or 0 (no version).
    WriteFile(env_.Path("v2/client"), testing_support::ElfWithVersion(major2));
    WriteFile(env_.Path("v2/installer"), "x");
    SetStringValue(L"Software\\Nebrix\\Nebrix.Disk.2", L"SyncManPath", Wide(env_.Path("v2/client")), HKCU);
    SetStringValue(L"Software\\Nebrix\\Nebrix.Disk.2.Installer3", L"InstallerPath", Wide(env_.Path("v2/installer")),
                   HKCU);
    SetStringValue(L"Software\\Nebrix\\Nebrix.Disk.2.Installer3", L"UninstallCommand", L"uninstall-2", HKCU);
    // Accounts are spliced into the XML as given, so they reach the file byte for byte. The 1.0
    // file keeps the account under User/Uid below its root, and the 2.0 file keeps it under
    // User/LastUserID.
    WriteFile(Settings1(), "<?xml version=\"1.0\"?><Nebrix.Disk><User><Uid>" + one + "</Uid></User></Nebrix.Disk>");
    WriteFile(Settings2(), "<NebrixUploaderSettings><User><LastUserID>" + two +
                               "</LastUserID></User></NebrixUploaderSettings>");
  }
  // Each generation has its own folder under the temporary home; Run and the cases below replace
  // or delete these files.
  std::string Settings1() const { return env_.Path("home/.local/share/Nebrix/Nebrix.Disk/config.xml"); }
  std::string Settings2() const { return env_.Path("home/.local/share/Nebrix/Nebrix.Disk.2/settings.xml"); }
  static std::wstring Wide(const std::string& s) { return platform::FromUtf8(s); }
  TempEnv env_;
};

TEST_F(MigrationTest, TheQuestionIsNeededOnlyForTwoGenerationsWithTwoAccounts) {
  // `arrange` builds the installation for one case, and `needed` is the answer the check must
  // give.
  struct Case {
    const char* name;
    std::function<void(MigrationTest&)> arrange;
    bool needed;
  };
  // Accounts compare case-sensitively and as raw bytes. An empty 1.0 account, or any missing
  // generation, version, installer file or 2.0 settings file, asks nothing.
  const Case cases[] = {
      {"different accounts", [](MigrationTest& t) { t.InstallBoth("alice", "bob"); }, true},
      {"the same account", [](MigrationTest& t) { t.InstallBoth("alice", "alice"); }, false},
      {"accounts differing in case only", [](MigrationTest& t) { t.InstallBoth("Alice", "alice"); }, true},
      {"only 1.0",
       [](MigrationTest& t) {
         t.InstallBoth("alice", "bob");
         DeleteValue(L"Software\\Nebrix\\Nebrix.Disk.2", L"SyncManPath", HKCU);
       },
       false},
      {"only 2.0",
       [](MigrationTest& t) {
         t.InstallBoth("alice", "bob");
         DeleteValue(L"Software\\Nebrix\\Nebrix.Disk.Installer3", L"UninstallCommand", HKCU);
       },
       false},
      {"a 2.0 executable of version 3.x", [](MigrationTest& t) { t.InstallBoth("alice", "bob", 3); }, false},
      {"a 2.0 executable of version 1.x", [](MigrationTest& t) { t.InstallBoth("alice", "bob", 1); }, false},
      {"a 2.0 executable without a version", [](MigrationTest& t) { t.InstallBoth("alice", "bob", 0); }, false},
      {"a deleted 1.0 installer",
       [](MigrationTest& t) {
         t.InstallBoth("alice", "bob");
         std::filesystem::remove(t.env_.Path("v1/installer"));
       },
       false},
      {"no 2.0 settings file",
       [](MigrationTest& t) {
         t.InstallBoth("alice", "bob");
         std::filesystem::remove(t.Settings2());
       },
       false},
      {"an empty account",
       [](MigrationTest& t) { t.InstallBoth("", "bob"); }, false},
      // Names that are not UTF-8 are compared as the bytes they are.
      {"accounts not in UTF-8 that differ", [](MigrationTest& t) { t.InstallBoth("caf\xE9", "caf\xE8"); }, true},
      {"accounts not in UTF-8 that are the same", [](MigrationTest& t) { t.InstallBoth("caf\xE9", "caf\xE9"); },
       false},
  };
  for (const Case& c : cases) {
    // Every case shares one fixture, so each starts by deleting the user registry database folder
    // and the settings tree. Without this, values and files would carry over from the previous
    // case.
    std::filesystem::remove_all(env_.Path("home/.config/registry"));
    std::filesystem::remove_all(env_.Path("home/.local/share/Nebrix"));
    c.arrange(*this);
    EXPECT_EQ(IsMigrationConfirmationNeeded(), c.needed) << c.name;
  }
}

// A settings file that is not XML, not a regular file, too large or nested
// too deeply reads as empty, is logged, and asks nothing.
TEST_F(MigrationTest, UnreadableSettingsAreLoggedAndAskNothing) {
  // The logger writes to the given path with ".log" added, which is why Run reads back setup.log.
  auto log = std::make_shared<diag::Logger>(Wide(env_.Path("setup")));
  diag::SetSetupLog(log);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    const char* why;
  };
  // Rebuilds a valid installation, then replaces only the 1.0 settings with the bad file. The
  // expected line names the element path and the file, followed by the case's reason; that reason
  // is empty for plain parse failures.
  const auto Run = [this](const Case& c) {
    std::filesystem::remove_all(env_.Path("home/.local/share/Nebrix"));
    InstallBoth("alice", "bob");
    // mkfifo fails on an existing path, so the old file is removed before each writer runs.
    std::filesystem::remove(Settings1());
    c.write(Settings1());
    EXPECT_FALSE(IsMigrationConfirmationNeeded()) << c.name;
    const std::string lines = ReadFile(env_.Path("setup.log"));
    const std::string expected = "Migration: Failed to read 'Nebrix.Disk/User/Uid' from file '" + Settings1() + "'" + c.why;
    // On failure, only the last 600 characters of the log are printed.
    EXPECT_NE(lines.find(expected), std::string::npos) << c.name << "\n" << lines.substr(lines.size() > 600 ? lines.size() - 600 : 0);
  };
  const Case cases[] = {
      {"malformed", [](const std::string& p) { WriteFile(p, "<Nebrix.Disk><User><Uid>x</User>"); }, ""},
      {"a FIFO",
       [](const std::string& p) {
         // mkfifo creates no parent folders, so they are created first.
         std::filesystem::create_directories(std::filesystem::path(p).parent_path());
         ::mkfifo(p.c_str(), 0600);
       },
       " - not a regular file of at most 1 MiB"},
      {"too large", [](const std::string& p) { WriteFile(p, "<Nebrix.Disk>" + std::string(2 << 20, ' ') + "</Nebrix.Disk>"); },
       " - not a regular file of at most 1 MiB"},
      {"too deep", [](const std::string& p) { WriteFile(p, std::string(10'000, '<') + "a>"); }, ""},
      {"nested deeper than settings are",
       [](const std::string& p) {
         // 1000 unclosed <a> tags keep the file small but nest deeper than any settings file,
         // which yields its own reason.
         std::string text;
         for (int i = 0; i < 1000; ++i) text += "<a>";
         WriteFile(p, text);
       },
       " - nested deeper than settings are"},
  };
  // Nesting hidden from a naive count: a closing tag or "/>" inside an
  // attribute value (either quote), a comment, a processing instruction,
  // CDATA or a DOCTYPE; just under 1 MiB, each would overflow the
  // reader's stack.
  for (const std::string unit : {"<a b=\"/>\">", "<a b='/>'>", "<a><!--</x>-->", "<a><?p </x>?>",
                                 "<a><![CDATA[</x>]]>", "<a><!DOCTYPE x [</x>]>"}) {
    // Repeats the unit while one more copy still stays below kMaximumSettingsFile. The size check
    // therefore passes, and only the depth limit can reject the file.
    const std::string text = [&] {
      std::string t;
      while (t.size() + unit.size() < kMaximumSettingsFile) t += unit;
      return t;
    }();
    const auto write = [text](const std::string& p) { WriteFile(p, text); };
    // The unit doubles as the case name in failure messages.
    Run({unit.c_str(), write, " - nested deeper than settings are"});
  }
  for (const Case& c : cases) Run(c);
  // Unregistered so that later tests do not keep logging through this test's logger.
  diag::SetSetupLog(nullptr);
}

}  // namespace
}  // namespace sys

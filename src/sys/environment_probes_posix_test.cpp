/*
 * Checks the identifier, .NET, error-text and application-path probes against a TempEnv, whose
 * home, configuration, data and temporary folders sit under a scratch directory. The registry
 * helpers seed the .NET keys. The .NET test first expects an empty machine registry.
 */
#include "sys/environment_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "sys/client_ids.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "support/temp_env.h"

namespace sys {
namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

TEST(ClientIds, ClientUidFromTheUiFile) {
  TempEnv env;
  const std::string ui = env.Path("home/.config/Nebrix/ui");
  // Lower-case digits come back as written. Only the exact 38-byte size, not the content, decides
  // between the file and the all-F default.
  const std::pair<std::optional<std::string>, std::wstring> cases[] = {
      {"{01234567-89ab-cdef-0123-456789abcdef}", L"0123456789abcdef0123456789abcdef"},
      {"{01234567-89ab-cdef-0123-456789abcdef}\r\n", std::wstring(32, L'F')},  // 40 bytes
      {std::nullopt, std::wstring(32, L'F')},
      {"x{01234567-89ab-cdef-0123-456789abcdef", L""},  // 38 bytes, 33 characters left
  };
  for (const auto& [content, expected] : cases) {
    // Removing the file first makes each case independent of the one before.
    std::filesystem::remove(ui);
    if (content) WriteFile(ui, *content);
    EXPECT_EQ(GetClientUid(), expected) << content.value_or("(no file)");
  }
}

// The identifier file is read only when it is a regular file of the right
// size: a link to an endless device or a FIFO is no identifier, and reading
// it neither fills the memory nor hangs.
TEST(ClientIds, ANonRegularUiFileCountsAsMissing) {
  TempEnv env;
  const std::string ui = env.Path("home/.config/Nebrix/ui");
  std::filesystem::create_directories(env.Path("home/.config/Nebrix"));
  std::filesystem::create_symlink("/dev/zero", ui);
  EXPECT_EQ(GetClientUid(), std::wstring(32, L'F'));
  std::filesystem::remove(ui);
  // A FIFO with no writer would make a plain read block.
  ASSERT_EQ(::mkfifo(ui.c_str(), 0600), 0);
  EXPECT_EQ(GetClientUid(), std::wstring(32, L'F'));
}

TEST(ClientIds, InstallationUidIsCreatedOnceAndKept) {
  TempEnv env;
  const std::string path = env.Path("home/.config/Nebrix/ui_nxd2");
  const std::wstring first = GetOrCreateInstallationUid();
  ASSERT_EQ(first.size(), 32u);
  EXPECT_NE(first, std::wstring(32, L'E'));
  const std::string file = ReadFile(path);
  EXPECT_EQ(file.size(), 38u);
  EXPECT_EQ(file.front(), '{');
  // Index 15 is the first digit of the third group, where NewGuidText puts the version nibble.
  EXPECT_EQ(file[15], '4') << "a version 4 GUID";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(GetOrCreateInstallationUid(), first);

  // Five bytes fail the 38-byte check, so the next call writes a fresh GUID over the file.
  WriteFile(path, "short");
  const std::wstring replaced = GetOrCreateInstallationUid();
  EXPECT_NE(replaced, first) << "a file of another size is replaced";
  EXPECT_EQ(ReadFile(path).size(), 38u);
}

TEST(ClientIds, InstallationUidFallsBackWhenTheFileCannotBeCreated) {
  TempEnv env;
  WriteFile(env.Path("blocker"), "a file where a folder should be");
  // With a regular file as the configuration home, creating the folder fails, which forces the
  // all-E fallback.
  env.Set("XDG_CONFIG_HOME", env.Path("blocker"));
  EXPECT_EQ(GetOrCreateInstallationUid(), std::wstring(32, L'E'));
}

TEST(DotNet, GenerationsFromTheMachineRegistry) {
  TempEnv env;
  const std::wstring ndp = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
  EXPECT_TRUE(GetDotNetGenerations().empty());
  // Only 4.5: both v4 rows, and the 4.5 bits in addition.
  for (const wchar_t* sub : {L"v4\\Client", L"v4\\Full"}) {
    SetDwordValue(ndp + sub, L"Install", 1, HKLM);
    SetStringValue(ndp + sub, L"Version", L"4.5.51209", HKLM);
  }
  // A 4.5 Version makes each v4 row count twice: bits 4 and 8 come from Install alone, and 16 and
  // 32 come from the prefix.
  EXPECT_EQ(GetDotNetGenerations(), (std::vector<std::uint32_t>{4, 8, 16, 32}));
  SetStringValue(ndp + L"v3.5", L"Install", L"1", HKLM);  // not a DWORD
  SetDwordValue(ndp + L"v3.0", L"Install", 1, HKLM);
  DeleteValue(ndp + L"v4\\Full", L"Version", HKLM);
  // v3.0 adds 1 and the string-typed v3.5 Install is ignored. Deleting Full's Version drops 32 but
  // keeps 8.
  EXPECT_EQ(GetDotNetGenerations(), (std::vector<std::uint32_t>{1, 4, 8, 16}));
}

TEST(ErrorText, KnownAndUnknownCodes) {
  // The system message keeps its trailing CRLF before the bracketed code.
  EXPECT_EQ(FormatErrorText(5), L"Access is denied.\r\n (Error # 5 = 0x00000005)");
  EXPECT_EQ(FormatErrorText(12345), L"Error # 12345 (0x00003039)");
  EXPECT_EQ(FormatErrorText(0x80092009), L"Error # -2146885623 (0x80092009)");
}

TEST(ApplicationPaths, DataDirectoryFallsBackToTheTemporaryFolder) {
  TempEnv env;
  ApplicationPaths paths = ComputeApplicationPaths();
  EXPECT_EQ(paths.dataDirectory, L"" + std::filesystem::path(env.Path("home/.local/share/Nebrix/Nebrix.Disk.2/")).wstring());
  EXPECT_FALSE(paths.fileName.empty());
  EXPECT_EQ(paths.directory + paths.fileName, paths.fullPath);

  WriteFile(env.Path("blocker"), "x");
  env.Set("XDG_DATA_HOME", env.Path("blocker"));
  paths = ComputeApplicationPaths();
  // A file as the data home makes ProductDataFolder fail. A folder under the temporary directory,
  // named with the user id, is used instead.
  EXPECT_EQ(paths.dataDirectory, std::filesystem::path(env.Path("tmp/Nebrix-" + std::to_string(::getuid()) + "/")).wstring());
}

}  // namespace
}  // namespace sys

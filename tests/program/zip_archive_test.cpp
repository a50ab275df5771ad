// The zip writer's archives, read back by Python's zipfile.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/zip_archive.h"
#include "platform/file.h"
#include "platform/random.h"
#include "platform/text.h"
#include "support/temp_env.h"
#include "support/zip_reader.h"

namespace {

using testing_support::ReadZip;
using testing_support::TempEnv;

std::string RandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  platform::RandomBytes(bytes.data(), bytes.size());
  return bytes;
}

TEST(ZipArchive, EntriesReadBackAsWrittenWithZeroDatesAndNoUtf8Flag) {
  TempEnv env;
  struct Entry {
    std::string name;
    std::string data;
  };
  // Each entry tests one case. Backslashes stay in the name, Cyrillic bytes appear in a name, and
  // 100,000 copies of one byte compress well. The last entry is built from a pointer and length 4,
  // so its embedded NUL bytes are kept rather than cutting the string to empty.
  const Entry entries[] = {
      {"2026-12-12_10-05_Win_abc_9990_def.zip\\NebrixDiskSetup.log", "line one\r\nline two\r\n"},
      {"dir\\sub\\x.dmp", RandomBytes(3 << 20)},  // more than one deflate buffer, incompressible
      {"Диск\\заметки.log", std::string(100'000, 'a')},
      {"~uid", std::string("\0\1\2\3", 4)},
  };
  // The folder names Cyrillic too: the path reaches the file layer intact.
  const std::string path = env.Path("Отчёты архив.zip");
  {
    // The archive lives only inside this block and Close is never called, so destruction alone
    // must finish the file before ReadZip opens it.
    diag::ZipArchive archive(platform::FromUtf8(path));
    for (const Entry& e : entries) {
      // The 3 << 20 byte entry, 3 MiB, fits the uint32_t size the call takes.
      EXPECT_EQ(archive.AddFile(e.name, e.data.data(), static_cast<std::uint32_t>(e.data.size())), 0);
    }
  }

  const auto zip = ReadZip(path);
  ASSERT_TRUE(zip.valid) << zip.error;
  ASSERT_EQ(zip.entries.size(), std::size(entries));
  // Entries are compared by index, so they must read back in the order they were added.
  for (std::size_t i = 0; i < zip.entries.size(); ++i) {
    const auto& read = zip.entries[i];
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(read.name, entries[i].name) << "backslashes and bytes stay as given";
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps gtest from printing megabytes of random bytes
    // on a mismatch.
    EXPECT_TRUE(read.data == entries[i].data);
    EXPECT_EQ(read.method, 8) << "deflated";
    EXPECT_EQ(read.flags & 0x800, 0) << "no UTF-8 flag";
    // Date and time are checked in both the central directory and each local header, since zip
    // stores them separately.
    EXPECT_EQ(read.centralDate, 0);
    EXPECT_EQ(read.centralTime, 0);
    EXPECT_EQ(read.localDate, 0);
    EXPECT_EQ(read.localTime, 0);
  }
  // Only owner read and write bits are expected, with no group or other bits.
  EXPECT_EQ(platform::StatPath(path)->mode, 0600u) << "an archive of logs is the user's alone";
}

TEST(ZipArchive, NoEntriesStillMakeAValidArchive) {
  TempEnv env;
  const std::string path = env.Path("empty.zip");
  { diag::ZipArchive archive(platform::FromUtf8(path)); }
  const auto zip = ReadZip(path);
  EXPECT_TRUE(zip.valid) << zip.error;
  EXPECT_TRUE(zip.entries.empty());
  // The end-of-central-directory record without a comment is 22 bytes, so there is nothing before
  // it.
  EXPECT_EQ(testing_support::ReadFile(path).size(), 22u) << "the end-of-central-directory record alone";
}

TEST(ZipArchive, AnArchiveThatCannotBeCreatedThrows) {
  TempEnv env;
  try {
    // The parent folder does not exist, so the constructor itself must throw.
    diag::ZipArchive archive(platform::FromUtf8(env.Path("missing folder/x.zip")));
    FAIL() << "no exception";
  } catch (const diag::ZipArchiveException& e) {
    EXPECT_STREQ(e.what(), "zipOpen failed.");
    EXPECT_STREQ(e.ClassName(), "ZipArchiveException");
  }
}

// The archive is a new file: whatever has the name already (a file, a
// FIFO, a link, a folder) is neither opened nor written over.
TEST(ZipArchive, ANameThatIsTakenIsNeverWrittenOver) {
  TempEnv env;
  testing_support::WriteFile(env.Path("victim"), "not yours");
  testing_support::WriteFile(env.Path("file.zip"), "an older file of that name");
  ASSERT_EQ(::mkfifo(env.Path("fifo.zip").c_str(), 0600), 0);
  std::filesystem::create_symlink(env.Path("victim"), env.Path("link.zip"));
  std::filesystem::create_directories(env.Path("folder.zip"));
  // Every name is already taken, by a regular file, a FIFO, a symlink to victim, or a directory,
  // and each must make the constructor throw.
  for (const char* name : {"file.zip", "fifo.zip", "link.zip", "folder.zip"}) {
    SCOPED_TRACE(name);
    try {
      diag::ZipArchive archive(platform::FromUtf8(env.Path(name)));
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining names.
      ADD_FAILURE() << "no exception";
    } catch (const diag::ZipArchiveException& e) {
      EXPECT_STREQ(e.what(), "zipOpen failed.");
    }
  }
  EXPECT_EQ(testing_support::ReadFile(env.Path("file.zip")), "an older file of that name");
  // Victim is unchanged, so the link was not followed.
  EXPECT_EQ(testing_support::ReadFile(env.Path("victim")), "not yours");
}

// What the disk cannot hold (here: past the file-size limit) is an error
// of the write or, for data still buffered, of the close; never an archive
// taken for complete.
TEST(ZipArchive, WhatTheDiskCannotHoldIsAnError) {
  TempEnv env;
  const struct {
    std::size_t size;  // incompressible
    rlim_t limit;
    std::vector<std::string> errors;
  } cases[] = {{1 << 20, 100'000, {"zipWriteInFileInZip failed.", "zipClose failed."}},
               {60'000, 30'000, {"zipClose failed."}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string data = RandomBytes(c.size);
    const std::string path = env.Path("full-" + std::to_string(c.size) + ".zip");
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, so setrlimit can raise it back to previous.
    small.rlim_cur = c.limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error = "no exception";
    try {
      diag::ZipArchive archive(platform::FromUtf8(path));
      archive.AddFile("x.dmp", data.data(), static_cast<std::uint32_t>(data.size()));
      // Close is called inside the try, so an error from finishing reaches the catch.
      archive.Close();
    } catch (const diag::ZipArchiveException& e) {
      error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    // "no exception" is in no case's list, so an archive that closes without error fails the test.
    EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end()) << error;
  }
}

}  // namespace

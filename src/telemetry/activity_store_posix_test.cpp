/*
 * Exercises the process-wide activity store only through its public functions: counting and text
 * values, the archive line, damaged input, merging, saving into and loading from the activity
 * file, and concurrent saves from forked processes. Each test gets a fresh temporary environment
 * whose "events_setup.dat" it uses, and the fixture empties the shared store around every test.
 */
#include "telemetry/activity_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_env.h"

namespace telemetry {
namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

// Renders each item as name=type/count/value; in the expected strings below, type 2 is a counter,
// 3 a text and 1 a flag, listed in the chunk's name order ("-5" before "28806" before "exp-X").
std::string Describe(const core_utils::telemetry_chunk& chunk) {
  std::string out;
  for (const auto& [name, item] : chunk.items) {
    out += name + "=" + std::to_string(item->type) + "/" + std::to_string(item->count) + "/" + item->value + ";";
  }
  return out;
}

class ActivityStoreTest : public ::testing::Test {
 protected:
  // The store is process-wide, so emptying it at both ends keeps one test's counts out of the
  // next.
  ActivityStoreTest() { ReplaceEvents({}); }
  ~ActivityStoreTest() override { ReplaceEvents({}); }
  std::string File() const { return env_.Path("events_setup.dat"); }
  TempEnv env_;
};

// A counter at the largest 32-bit count stays there, whether it is raised
// or merged with another.
TEST_F(ActivityStoreTest, CountersStopAtTheLargest32BitCount) {
  // One counter named "28806" that is already at 2147483647.
  WriteFile(File(), "22 serialization::archive 14 0 0 0 0 1 0 0 0 5 28806 2 2147483647 0\n");
  core_utils::telemetry_chunk merged = ReadChunk(ReadFile(File()));
  core_utils::telemetry_chunk more = ReadChunk(ReadFile(File()));
  // Adding the chunk to a copy of itself would need 2 * 2147483647; the merge stops at the largest
  // count instead.
  MergeEvents(merged, more);
  EXPECT_EQ(merged.items.at("28806")->count, 2147483647);
  ReplaceEvents(merged);
  CountEvent(28806);
  EXPECT_EQ(SnapshotEvents().items.at("28806")->count, 2147483647);
}

TEST_F(ActivityStoreTest, CountersTextsAndTheirArchiveLine) {
  for (int i = 0; i < 3; ++i) CountEvent(28806);
  // A negative code is named by its decimal text, "-5".
  CountEvent(-5);
  SetValue(L"src", L"Nebrix.Browser");
  // An empty text still creates an item, with an empty value.
  SetValue(L"exp-X", L"");
  EXPECT_TRUE(HasEvent(28806));
  EXPECT_TRUE(HasEvent(-5));
  EXPECT_FALSE(HasEvent(28807));
  EXPECT_EQ(Describe(SnapshotEvents()), "-5=2/1/;28806=2/3/;exp-X=3/0/;src=3/0/Nebrix.Browser;");
  // The written archive is version 18; each item is its name's length and name, its type, its
  // count, and its value's length and value (14 for the last one).
  EXPECT_EQ(WriteChunk(SnapshotEvents()),
            "22 serialization::archive 18 0 0 0 0 4 0 0 0 2 -5 2 1 0  5 28806 2 3 0  5 exp-X 3 0 0  3 src 3 0 14 "
            "Nebrix.Browser\n");
}

TEST_F(ActivityStoreTest, ReadsArchivesOfEveryLibraryVersionFrom14) {
  const std::string example = "22 serialization::archive 14 0 0 0 0 2 0 0 0 5 28360 2 1 0  3 src 3 0 3 abc\n";
  EXPECT_EQ(Describe(ReadChunk(example)), "28360=2/1/;src=3/0/abc;");
  // The round trip through WriteChunk, which writes a newer version, reads back the same items.
  EXPECT_EQ(Describe(ReadChunk(WriteChunk(ReadChunk(example)))), "28360=2/1/;src=3/0/abc;");
}

TEST_F(ActivityStoreTest, DamagedFilesGiveWhatCouldBeRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"not an archive at all", ""},
      {"22 serialization::archive 14 0 0 0 0 2 0 0 0 5 28360 2 1 0  3 sr", "28360=2/1/;"},     // truncated
      {"22 serialization::archive 14 0 0 0 0 99999999999 0 0 0 5 28360 2 1 0 ", "28360=2/1/;"},  // lying count
      {"22 serialization::archive 14 0 0 0 0 1 0 0 0 4000000000 x", ""},                       // hostile length
      {"22 serialization::archive 14 0 0 0 0 2 0 0 0 3 src 3 0 1 a 3 src 3 0 1 b\n", "src=3/0/b;"},  // later wins
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Describe(ReadChunk(text)), expected) << text;
  }
}

TEST_F(ActivityStoreTest, SavingAddsCountersAndKeepsTheFilesTexts) {
  // The file starts with 28806 at 2 and the text "file".
  WriteFile(File(), "22 serialization::archive 14 0 0 0 0 2 0 0 0 5 28806 2 2 0  3 src 3 0 4 file\n");
  CountEvent(28806);
  CountEvent(28253);
  SetValue(L"src", L"mine");
  SaveEvents(File());
  EXPECT_TRUE(SnapshotEvents().empty()) << "the store is emptied";
  // Counters add up (2 + 1 = 3, and 28253 is new at 1), but the file's text "file" beats the
  // store's "mine".
  EXPECT_EQ(Describe(ReadChunk(ReadFile(File()))), "28253=2/1/;28806=2/3/;src=3/0/file;");
  // Saving takes and releases a lock file next to the data file, and leaves none behind.
  EXPECT_FALSE(FileExists(File() + ".lock"));
}

TEST_F(ActivityStoreTest, AnEmptyStoreLeavesTheFileUntouched) {
  WriteFile(File(), "whatever is there");
  SaveEvents(File());
  EXPECT_EQ(ReadFile(File()), "whatever is there");
}

TEST_F(ActivityStoreTest, LoadingDeletesTheFileEvenWhenItIsGarbage) {
  WriteFile(File(), "garbage");
  // Unreadable content still gives an empty result, and the file is deleted all the same.
  EXPECT_TRUE(LoadAndRemoveEvents(File()).empty());
  EXPECT_FALSE(FileExists(File()));
  EXPECT_TRUE(LoadAndRemoveEvents(File()).empty()) << "no file: nothing";
}

TEST_F(ActivityStoreTest, MergeKeepsTargetTextsAndAddsCounters) {
  core_utils::telemetry_chunk target = ReadChunk(
      "22 serialization::archive 18 0 0 0 0 2 0 0 0 5 28806 2 2 0  3 src 3 0 1 t\n");
  const core_utils::telemetry_chunk source = ReadChunk(
      "22 serialization::archive 18 0 0 0 0 4 0 0 0 5 28806 2 5 0  5 28807 1 0 0  5 exp-X 3 0 1 s 3 src 3 0 1 s\n");
  MergeEvents(target, source);
  // 28806 adds up to 2 + 5 = 7; the flag 28807 and exp-X are copied because the target lacks them;
  // src keeps the target's "t".
  EXPECT_EQ(Describe(target), "28806=2/7/;28807=1/0/;exp-X=3/0/s;src=3/0/t;");
  core_utils::telemetry_chunk empty;
  MergeEvents(empty, source);
  EXPECT_EQ(Describe(empty), Describe(source));
}

TEST_F(ActivityStoreTest, EightProcessesSavingAtOnceLoseNoCount) {
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Child p counts p + 1 times, so all children together count 1 + 2 + ... + 8 = 36.
      for (int i = 0; i <= p; ++i) CountEvent(28806);
      SetValue(L"src", L"process " + std::to_wstring(p));
      SaveEvents(File());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  const core_utils::telemetry_chunk saved = LoadAndRemoveEvents(File());
  ASSERT_EQ(saved.items.count("28806"), 1u);
  // The total proves every save merged under the file's lock; a save that overwrote another's
  // would give less than 36.
  EXPECT_EQ(saved.items.at("28806")->count, kProcesses * (kProcesses + 1) / 2);
  // Which process's text is kept depends on the order of the saves, so only its prefix is checked.
  EXPECT_EQ(saved.items.at("src")->value.rfind("process ", 0), 0u);
}

}  // namespace
}  // namespace telemetry

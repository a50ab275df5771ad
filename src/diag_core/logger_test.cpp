/*
 * Tests the diagnostic logger against real files in a temporary directory. It checks the line
 * format (a 24-byte timestamp prefix, then text ending in CRLF), the separator between runs, the
 * message length limit, and rotation into the one previous generation. It also checks the pruning
 * of oversized generations at construction and several writers sharing one log, as threads or as
 * separate Logger objects. Open creates the logs directory before each Logger is built.
 */
#include "diag_core/logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/text.h"
#include "support/temp_env.h"

namespace diag {
namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

// Matches TimestampPrefix's output: 23 characters of date and time with milliseconds plus a space,
// 24 in all, which is why the tests cut lines at 24.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");

class LoggerTest : public ::testing::Test {
 protected:
  std::string Base() const { return env_.Path("logs/NebrixDiskSetup"); }
  std::string Current() const { return Base() + ".log"; }
  std::string Previous() const { return Base() + "-1.log"; }
  std::unique_ptr<Logger> Open() const {
    std::filesystem::create_directories(env_.Path("logs"));
    const std::string base = Base();
    return std::make_unique<Logger>(std::wstring(base.begin(), base.end()));
  }

  TempEnv env_;
};

TEST_F(LoggerTest, FirstLineIsTimestampMessageAndCrLf) {
  // The temporary Logger is destroyed at the end of the statement, which flushes its file before
  // it is read back.
  Open()->Write(L"NebrixDiskSetup (Version %d) started: [%s]", 2299, L"-silent");
  const std::string content = ReadFile(Current());
  // The exact size proves nothing precedes the line: a new, empty file gets no run separator.
  ASSERT_EQ(content.size(), 24 + std::string("NebrixDiskSetup (Version 2299) started: [-silent]\r\n").size());
  EXPECT_TRUE(std::regex_match(content.substr(0, 24), kTimestamp)) << content;
  EXPECT_EQ(content.substr(24), "NebrixDiskSetup (Version 2299) started: [-silent]\r\n");
}

TEST_F(LoggerTest, SecondRunStartsAfterAnEmptyLinePair) {
  Open()->Write(L"first run");
  // The second Logger opens a non-empty file and writes CRLF CRLF first, so the first run's own
  // CRLF and that pair make three in a row.
  Open()->Write(L"second run");
  const std::string content = ReadFile(Current());
  EXPECT_NE(content.find("first run\r\n\r\n\r\n"), std::string::npos) << content;
  // 12 is the length of "second run" plus CRLF.
  EXPECT_EQ(content.substr(content.size() - 12), "second run\r\n");
}

TEST_F(LoggerTest, FormatsWideAndNarrowTextAndNumbers) {
  // "%S" takes narrow text too, and "%x" prints hex (255 gives ff); non-ASCII wide text comes out
  // as UTF-8.
  Open()->Write(L"%s|%S|%d|%x|%02d|%s", L"wide", std::string("narrow"), -5, 255, 7, L"Диск ve kullanıcı");
  const std::string content = ReadFile(Current());
  EXPECT_EQ(content.substr(24), "wide|narrow|-5|ff|07|Диск ve kullanıcı\r\n");
}

TEST_F(LoggerTest, MessageLimitIs8191Utf16Units) {
  {
    auto log = Open();
    // 8191 units is exactly the limit and is written; 8192 is one over and becomes the overflow
    // line.
    log->Write(L"%s", std::wstring(8191, L'a'));
    log->Write(L"%s", std::wstring(8192, L'b'));
    // Characters outside the basic plane count twice.
    std::wstring astral;
    // 4096 such characters are 8192 UTF-16 units, one over the limit, though only 4096 code
    // points.
    for (int i = 0; i < 4096; ++i) astral += platform::FromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    log->Write(L"%s", astral);
    // Two "%s" with one argument make TryFormat fail, and the overflow line is written instead.
    log->Write(L"%s %s", L"missing an argument");
  }
  const std::string content = ReadFile(Current());
  const std::string overflow = "Can't write to log. Too big string.\n";
  std::vector<std::string> lines;
  // Split on LF only: the overflow line ends in a bare LF and normal lines in CRLF, and each piece
  // keeps its terminator.
  for (std::size_t pos = 0; pos < content.size();) {
    std::size_t end = content.find('\n', pos);
    lines.push_back(content.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(24), std::string(8191, 'a') + "\r\n");
  EXPECT_EQ(lines[1].substr(24), overflow);
  EXPECT_EQ(lines[2].substr(24), overflow);
  EXPECT_EQ(lines[3].substr(24), overflow) << "a format error is written as the overflow line";
}

TEST_F(LoggerTest, RotatesOnTheFirstWriteAfterTheFileGrewPast2MiB) {
  auto log = Open();
  WriteFile(Previous(), "old generation");
  const std::wstring chunk(8000, L'x');
  // The size is checked before each write, so the line that crosses the maximum still lands in the
  // old file.
  while (std::filesystem::file_size(Current()) <= Logger::kMaximumSize) {
    log->Write(L"%s", chunk);
  }
  const auto grown = std::filesystem::file_size(Current());
  // This write finds the file over the maximum, rotates, and lands in a fresh file; the earlier
  // "-1.log" is replaced.
  log->Write(L"after rotation");
  EXPECT_EQ(std::filesystem::file_size(Previous()), grown) << "the whole old file moved, with its last line";
  const std::string current = ReadFile(Current());
  EXPECT_EQ(current.substr(24), "after rotation\r\n") << "a new file starts without a separator";
}

// The setup and its own restart share the log: once one of them rotated,
// the other reopens the new file instead of rotating a second time (which
// would delete the previous generation the first had just made).
TEST_F(LoggerTest, TwoWritersOfOneLogRotateItOnce) {
  auto first = Open();
  auto second = Open();
  const std::wstring chunk(8000, L'x');
  while (std::filesystem::file_size(Current()) <= Logger::kMaximumSize) first->Write(L"%s", chunk);
  first->Write(L"first after rotation");
  // The second logger's file is still the moved one, over the maximum, but a different file is now
  // at the name, so it reopens without rotating again.
  second->Write(L"second after rotation");
  EXPECT_GT(std::filesystem::file_size(Previous()), Logger::kMaximumSize) << "the grown file is kept";
  const std::string current = ReadFile(Current());
  EXPECT_NE(current.find("first after rotation\r\n"), std::string::npos) << current.substr(0, 200);
  EXPECT_NE(current.find("second after rotation\r\n"), std::string::npos) << current.substr(0, 200);
  // The new file was empty when first opened it, and second reopens without a separator.
  EXPECT_EQ(current.find("\r\n\r\n"), std::string::npos) << "no run separator inside a run";
}

// Writers that find the log past its size at the same moment (processes
// starting together, each with its own file description) rotate it once:
// the history the first one moved aside is never rotated away by another.
TEST_F(LoggerTest, WritersRacingToRotateKeepTheHistory) {
  constexpr int kWriters = 6;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(env_.Path("logs"));
    std::filesystem::create_directories(env_.Path("logs"));
    // Each round starts with a file just past the maximum (9 marker bytes plus 2 MiB), so every
    // writer's first write considers rotating.
    WriteFile(Current(), "history\r\n" + std::string(Logger::kMaximumSize, 'h'));
    std::vector<std::unique_ptr<Logger>> writers;
    for (int i = 0; i < kWriters; ++i) writers.push_back(Open());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        // All threads spin until every one has started, so the writes begin as close together as
        // possible.
        while (ready.load() < kWriters) {
        }
        writers[i]->Write(L"writer %d", i);
      });
    }
    for (auto& t : threads) t.join();
    // Destroying the writers flushes and closes every file before the checks.
    writers.clear();
    ASSERT_TRUE(FileExists(Previous()));
    // rfind at position 0 checks that the previous generation starts with the marker, that is, it
    // is still the original file.
    EXPECT_EQ(ReadFile(Previous()).rfind("history\r\n", 0), 0u) << "the history was rotated away";
    const std::string current = ReadFile(Current());
    for (int i = 0; i < kWriters; ++i) {
      EXPECT_NE(current.find("writer " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    }
  }
}

TEST_F(LoggerTest, AFileOfExactly2MiBIsAppendedTo) {
  // With the run separator the file holds exactly the maximum size.
  WriteFile(Current(), std::string(Logger::kMaximumSize - 4, 'x'));
  auto log = Open();
  ASSERT_EQ(std::filesystem::file_size(Current()), Logger::kMaximumSize);
  log->Write(L"appended");
  EXPECT_FALSE(FileExists(Previous()));
  // Rotation needs a size strictly above the maximum, so at exactly 2 MiB the line is appended: 24
  // timestamp bytes plus "appended" and CRLF, 10 bytes.
  EXPECT_EQ(std::filesystem::file_size(Current()), Logger::kMaximumSize + 24 + 10);
  log->Write(L"rotated");
  // Now over the maximum, this write rotates first, and the whole file as it stood becomes the
  // previous generation.
  EXPECT_EQ(std::filesystem::file_size(Previous()), Logger::kMaximumSize + 24 + 10);
}

TEST_F(LoggerTest, PrunesGenerationsLargerThan4MiBAtConstruction) {
  struct Case {
    std::uintmax_t currentSize;
    std::uintmax_t previousSize;
    bool currentKept;
    bool previousKept;
  };
  // The pruning limit is twice the 2 MiB maximum, 4,194,304 bytes; only a larger size is deleted,
  // so the first case keeps both files.
  const Case cases[] = {
      {4'194'304, 4'194'304, true, true},
      {4'194'305, 10, false, true},
      {10, 4'194'305, true, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(env_.Path("logs"));
    WriteFile(Current(), std::string(c.currentSize, 'c'));
    WriteFile(Previous(), std::string(c.previousSize, 'p'));
    Open();
    const auto currentSize = std::filesystem::file_size(Current());
    // A kept current file only grows by the separator, so its size stays at least the written one;
    // a deleted one is recreated nearly empty.
    EXPECT_EQ(currentSize >= c.currentSize, c.currentKept) << "current " << c.currentSize;
    EXPECT_EQ(FileExists(Previous()), c.previousKept) << "previous " << c.previousSize;
  }
}

TEST_F(LoggerTest, ADirectoryInPlaceOfThePreviousGenerationIsKept) {
  auto log = Open();
  // Rotate deletes only a regular file there, and the rename onto the directory fails, so the
  // current file is never moved.
  std::filesystem::create_directories(Previous());
  WriteFile(Previous() + "/inside", "kept");
  while (std::filesystem::file_size(Current()) <= Logger::kMaximumSize) log->Write(L"%s", std::wstring(8000, L'x'));
  log->Write(L"still here");
  EXPECT_EQ(ReadFile(Previous() + "/inside"), "kept");
  const std::string current = ReadFile(Current());
  // Every later write still finds the file over the maximum and tries again, and each line is
  // appended all the same.
  EXPECT_GT(current.size(), Logger::kMaximumSize) << "the current file keeps growing";
  EXPECT_EQ(current.substr(current.size() - 12), "still here\r\n");
}

TEST_F(LoggerTest, AnUnopenableFileLeavesALoggerThatWritesNothing) {
  // The directory does not exist, so the open fails and every write is dropped.
  Logger log(std::wstring(L"/nonexistent-folder/for/sure/log"));
  log.Write(L"nothing happens");
  EXPECT_FALSE(log.Flush());
}

TEST_F(LoggerTest, ConcurrentWritersProduceWholeLinesOnly) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  {
    auto log = Open();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        // Each thread's filler length depends on its number, so a torn or mixed line no longer
        // matches its thread: thread 3 must have 80 z's.
        for (int i = 0; i < kLines; ++i) log->Write(L"thread %d line %d %s", t, i, std::wstring(50 + t * 10, L'z'));
      });
    }
    for (auto& thread : threads) thread.join();
  }
  const std::string content = ReadFile(Current());
  // Splitting on LF leaves the CR at each line's end, which the pattern expects.
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} thread (\d) line \d+ (z+)\r)");
  int count = 0;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = content.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    const std::string text = content.substr(pos, end - pos);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    EXPECT_EQ(m[2].length(), 50 + std::stoi(m[1]) * 10);
    ++count;
    pos = end + 1;
  }
  // No line is lost: 8 threads of 400 lines give 3200.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace diag

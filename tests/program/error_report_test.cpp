// The error report: packing the logs and dumps, and the report process of
// the real program uploading them to a real log collection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "diag/report_archive.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "support/zip_reader.h"
#include "sys/registry.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::ReadZip;
using testing_support::RunSetupProgram;
using testing_support::TempEnv;
using testing_support::TestService;
using testing_support::WriteFile;

constexpr char kName[] = "2026-12-12_10-05_Win_0123456789abcdef0123456789abcdef_9990_123456.zip";

std::map<std::string, std::string> EntriesByName(const testing_support::ZipContents& zip) {
  std::map<std::string, std::string> entries;
  for (const auto& e : zip.entries) entries[e.name] = e.data;
  return entries;
}

class ErrorReportTest : public ::testing::Test {
 protected:
  ErrorReportTest() {
    env_.Set("LC_ALL", "C.UTF-8");
    std::filesystem::create_directories(env_.LogDirectory());
    std::filesystem::create_directories(received_);
  }

  // The real program's report process against a log collection on 127.0.0.1.
  testing_support::ProgramResult SendReport(const TestService& service, const std::string& name) {
    testing_support::MakeTestServices(env_.Path("svc.ini"),
                                      "log_collection=" + platform::ToUtf8(service.BaseUrl("logs")) +
                                          "\nclick_host=127.0.0.1:9");
    env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
    return RunSetupProgram({"-nosendtelemetry", "-sendreport", name});
  }
  std::unique_ptr<TestService> StartLogCollection() {
    return std::make_unique<TestService>(env_, TestService::Options{"server-nebrix", false, {"logs:0:" + received_}});
  }
  void SetSyncFolder(const std::string& root) {
    sys::SetStringValue(sys::GetProductKeyPath(), L"RootFodler", platform::FromUtf8(root), sys::HKCU);
  }
  std::string Logs(const std::string& name) const { return env_.LogDirectory() + name; }

  TempEnv env_;
  const std::string received_ = env_.Path("received");
};

// A dump whose writer was killed stays a ".dmp.part" that nothing sends:
// the next report removes it, but never one that is still being written.
TEST_F(ErrorReportTest, AReportRemovesDumpsThatWereNeverFinishedButNotOneBeingWritten) {
  WriteFile(Logs("NebrixDiskSetup-2299-1.dmp.part"), "half a dump");
  WriteFile(Logs("NebrixDiskSetup-2299-2.dmp.part"), "being written");
  WriteFile(Logs("NebrixDiskSetup.log"), "a log\r\n");
  const int writer = ::open(Logs("NebrixDiskSetup-2299-2.dmp.part").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_SH), 0);  // as the crash handler marks the dump it writes
  const auto service = StartLogCollection();
  EXPECT_EQ(SendReport(*service, kName).exitCode, 0);
  EXPECT_FALSE(FileExists(Logs("NebrixDiskSetup-2299-1.dmp.part")));
  EXPECT_TRUE(FileExists(Logs("NebrixDiskSetup-2299-2.dmp.part")));
  ::close(writer);
}

TEST_F(ErrorReportTest, TheReportReachesTheServiceAsAZipAndTheSentDumpsGo) {
  const std::string dump = std::string("ELF core \0\1\2", 12) + std::string(200'000, 'd');
  WriteFile(Logs("NebrixDiskSetup-2299-1765533900.dmp"), dump);
  WriteFile(Logs("NebrixDiskSetup.log"), "an earlier run\r\n");
  WriteFile(Logs("NebrixDiskInstaller.log"), "the installer's own log\r\n");
  WriteFile(Logs("desc.txt"), "what the user did");
  WriteFile(Logs("empty.gz"), "");                         // collected, but no entry
  WriteFile(Logs("NebrixDiskSetup.LOG"), "upper case");    // not collected
  WriteFile(Logs("notes.txt"), "not a report file");       // not collected
  std::filesystem::create_directories(Logs("folder.log"));  // not a regular file
  ASSERT_EQ(::mkfifo(Logs("pipe.log").c_str(), 0600), 0);   // would block a reader
  WriteFile(Logs("huge.dmp"), "");
  std::filesystem::resize_file(Logs("huge.dmp"), (256ull << 20) + 1);  // too large to send
  SetSyncFolder(env_.Path("Диск"));
  WriteFile(env_.Path("Диск/.sync/x.log"), "the client's log");
  WriteFile(env_.Path("Диск/.sync/deeper/y.log"), "subfolders are not searched");

  const auto service = StartLogCollection();
  const auto r = SendReport(*service, kName);
  EXPECT_EQ(r.exitCode, 0) << ReadFile(Logs("report.log"));

  const auto requests = service->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/store_log");
  EXPECT_EQ(requests[0].headers.at("X-Filename"), kName);

  const auto zip = ReadZip(received_ + "/" + kName);
  ASSERT_TRUE(zip.valid) << zip.error;
  auto entries = EntriesByName(zip);
  const std::string prefix = std::string(kName) + "\\";
  std::vector<std::string> names;
  for (const auto& [name, data] : entries) names.push_back(name);
  // The report process's own logs were written before packing began.
  EXPECT_EQ(names, (std::vector<std::string>{prefix + "NebrixDiskInstaller.log", prefix + "NebrixDiskSetup-2299-1765533900.dmp",
                                             prefix + "NebrixDiskSetup.log", prefix + "desc.txt", prefix + "report.log",
                                             prefix + "x.log"}));
  EXPECT_TRUE(entries[prefix + "NebrixDiskSetup-2299-1765533900.dmp"] == dump);
  EXPECT_EQ(entries[prefix + "NebrixDiskInstaller.log"], "the installer's own log\r\n");
  EXPECT_EQ(entries[prefix + "x.log"], "the client's log");
  EXPECT_EQ(entries[prefix + "NebrixDiskSetup.log"].rfind("an earlier run\r\n", 0), 0u);
  EXPECT_EQ(ReadFile(Logs("NebrixDiskSetup.log")).rfind(entries[prefix + "NebrixDiskSetup.log"], 0), 0u)
      << "the setup log as it was when packed";

  // What stays: the two logs always kept, files in use, what was not collected or sent.
  const struct {
    std::string path;
    bool kept;
  } files[] = {
      {Logs("NebrixDiskSetup-2299-1765533900.dmp"), false},
      {Logs("desc.txt"), false},
      {Logs("empty.gz"), false},
      {Logs(kName), false},  // the archive, once sent
      {Logs("NebrixDiskSetup.log"), true},  // in use by the report process itself
      {Logs("NebrixDiskInstaller.log"), true},
      {Logs("report.log"), true},
      {Logs("NebrixDiskSetup.LOG"), true},
      {Logs("notes.txt"), true},
      {Logs("folder.log"), true},
      {Logs("pipe.log"), true},   // refused, so not sent, so not deleted
      {Logs("huge.dmp"), true},
      {env_.Path("Диск/.sync/x.log"), true},
  };
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(f.path), f.kept) << f.path;

  const std::string log = ReadFile(Logs("report.log"));
  const std::string archive = Logs(kName);
  const std::string lines[] = {
      "SendReportWithZipName: zipName [" + std::string(kName) + "], proxy [].",
      "CreateArchive returned zipPath [" + archive + "].",
      "UploadLogs: filePath [" + archive + "], proxy [].",
      "File size is [" + std::to_string(std::filesystem::file_size(received_ + "/" + kName)) + "].",
      "Header is [X-Filename: " + std::string(kName) + "].",
      "ResultUrl is [https://127.0.0.1:" + std::to_string(service->Port("logs")) + "/reports/" + kName + "].",
      "UploadLogs returned [TRUE].",
      "DeleteFile returned [1] (error [0]).",
  };
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  for (const char* odd : {"folder.log", "pipe.log"}) {
    EXPECT_NE(log.find("Skipped [" + Logs(odd) + "]: not a regular file."), std::string::npos) << odd;
  }
  EXPECT_NE(log.find("Skipped [" + Logs("huge.dmp") + "]: larger than 256 MiB."), std::string::npos);
}

// A report the server did not take loses nothing: the dump stays where the
// next report finds it, and that one, taken, sends and deletes it.
TEST_F(ErrorReportTest, AnUploadThatFailsLeavesEverythingForTheNextReport) {
  const auto service = StartLogCollection();
  WriteFile(Logs("NebrixDiskSetup-2299-1.dmp"), "dump");
  int attempt = 0;
  for (const int status : {201, 204, 500}) {
    SCOPED_TRACE(status);
    const std::string name = "attempt-" + std::to_string(++attempt) + ".zip";
    service->SetRules(R"([{"role": "logs", "status": )" + std::to_string(status) + R"(, "body": "stored"}])");
    EXPECT_EQ(SendReport(*service, name).exitCode, 1);
    EXPECT_TRUE(FileExists(Logs(name))) << "the archive stays";
    EXPECT_EQ(ReadFile(Logs("NebrixDiskSetup-2299-1.dmp")), "dump") << "nothing is deleted before the server took it";
    const std::string log = ReadFile(Logs("report.log"));
    EXPECT_NE(log.find("StatusCode [" + std::to_string(status) + "] check failed with error []."), std::string::npos) << log;
    EXPECT_NE(log.find("UploadLogs returned [FALSE]."), std::string::npos);
  }
  // A report process killed while its upload waits for the answer.
  service->SetRules(R"([{"role": "logs", "status": 200, "delay_ms": 30000}])");
  testing_support::MakeTestServices(env_.Path("svc.ini"), "log_collection=" + platform::ToUtf8(service->BaseUrl("logs")) +
                                                              "\nclick_host=127.0.0.1:9");
  const int pid = testing_support::StartSetupProgram({"-nosendtelemetry", "-sendreport", "killed.zip"});
  for (int i = 0; i < 200 && service->Requests().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(service->Requests().size(), 4u) << "the fourth upload is under way";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(ReadFile(Logs("NebrixDiskSetup-2299-1.dmp")), "dump");

  service->SetRules("[]");
  EXPECT_EQ(SendReport(*service, kName).exitCode, 0);
  EXPECT_FALSE(FileExists(Logs("NebrixDiskSetup-2299-1.dmp"))) << "sent, then deleted";
  const auto entries = EntriesByName(ReadZip(received_ + "/" + kName));
  EXPECT_EQ(entries.count(std::string(kName) + "\\NebrixDiskSetup-2299-1.dmp"), 1u);
}

// Packed files that changed after packing hold what the server has not
// seen: only the files as they were sent are deleted.
TEST_F(ErrorReportTest, AFileThatChangedSincePackingIsNotDeleted) {
  WriteFile(Logs("a.dmp"), "first dump");
  WriteFile(Logs("b.log"), "an old log");
  const diag::ReportArchive archive = diag::CreateArchive(platform::FromUtf8(kName));
  ASSERT_FALSE(archive.path.empty());
  EXPECT_TRUE(FileExists(Logs("a.dmp"))) << "packing deletes nothing";
  WriteFile(Logs("b.log"), "an old log, and a line written meanwhile");
  diag::DeleteSentFiles(archive);
  EXPECT_FALSE(FileExists(Logs("a.dmp")));
  EXPECT_TRUE(FileExists(Logs("b.log")));
}

// An archive that cannot be written whole (the disk is full) is an error:
// it is removed, nothing is sent and nothing collected is deleted.
TEST_F(ErrorReportTest, AnArchiveThatCannotBeWrittenWholeSendsAndDeletesNothing) {
  std::string dump(3'000'000, '\0');
  std::mt19937 random(11);
  for (char& c : dump) c = static_cast<char>(random());  // deflate cannot shrink it
  WriteFile(Logs("NebrixDiskSetup-2299-1.dmp"), dump);
  const auto service = StartLogCollection();
  testing_support::MakeTestServices(env_.Path("svc.ini"), "log_collection=" + platform::ToUtf8(service->BaseUrl("logs")) +
                                                              "\nclick_host=127.0.0.1:9");
  env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  const auto r = testing_support::RunProgram("/usr/bin/prlimit", {"--fsize=1000000", NEBRIX_SETUP_BINARY,
                                                                  "-nosendtelemetry", "-sendreport", kName});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(FileExists(Logs(kName))) << "the incomplete archive is removed";
  EXPECT_TRUE(ReadFile(Logs("NebrixDiskSetup-2299-1.dmp")) == dump);
  EXPECT_TRUE(service->Requests().empty());
  const std::string log = ReadFile(Logs("report.log"));
  EXPECT_NE(log.find("CreateArchive returned zipPath []."), std::string::npos) << log;
  EXPECT_NE(log.find("could not be written"), std::string::npos) << log;
}

// The name comes from a command line: one that is no plain file name, that
// later reports would collect, or that is taken by a file sends nothing,
// deletes nothing and writes over nothing.
TEST_F(ErrorReportTest, ANameThatIsNoPlainNewFileNameSendsNothing) {
  const auto service = StartLogCollection();
  const std::map<std::string, std::string> files = {{"NebrixDiskSetup-2299-1.dmp", "dump"},
                                                    {"desc.txt", "what the user did"},
                                                    {"old.gz", "an old log"},
                                                    {"NebrixDiskSetup.log", "a log\r\n"},
                                                    {"taken.zip", "someone's archive"}};
  for (const auto& [name, content] : files) WriteFile(Logs(name), content);
  // Empty: what the failing process passes when its version is unreadable.
  for (const std::string name : {"", "../escaped.zip", "sub/x.zip", "a\\..\\..\\evil", "x\\y.zip",
                                 "x.zip\r\nX-Evil: 1", "..", "NebrixDiskSetup-2299-1.dmp", "desc.txt", "old.gz",
                                 "NebrixDiskSetup.log", "report.log", "new.dmp", "taken.zip",
                                 // Windows drops trailing dots and blanks: "y.dmp" would be collected later.
                                 "x.log.", "y.dmp ", "z.gz. ."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SendReport(*service, name).exitCode, 1);
    for (const auto& [file, content] : files) {
      EXPECT_EQ(FileExists(Logs(file)) ? ReadFile(Logs(file)).substr(0, content.size()) : "", content) << file;
    }
  }
  EXPECT_TRUE(service->Requests().empty());
  EXPECT_FALSE(FileExists(env_.LogDirectory() + "../escaped.zip"));
  EXPECT_FALSE(FileExists(Logs("new.dmp")));
  EXPECT_FALSE(FileExists(Logs("y.dmp ")));
  EXPECT_NE(ReadFile(Logs("report.log")).find("CreateArchive returned zipPath []."), std::string::npos);
}

// One report carries at most 65,000 files; the rest stay for the next one.
TEST_F(ErrorReportTest, AReportTakesAtMostSixtyFiveThousandFiles) {
  constexpr int kFiles = 65'010;
  for (int i = 0; i < kFiles; ++i) WriteFile(Logs("f" + std::to_string(i) + ".log"), "x");
  const diag::ReportArchive archive = diag::CreateArchive(platform::FromUtf8(kName));
  ASSERT_FALSE(archive.path.empty());
  const auto zip = ReadZip(Logs(kName));
  ASSERT_TRUE(zip.valid) << zip.error;
  EXPECT_EQ(zip.entries.size(), 65'000u);
  int packed = 0;
  for (const auto& entry : zip.entries) packed += entry.name.find("\\f") != std::string::npos;
  diag::DeleteSentFiles(archive);
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(env_.LogDirectory())) {
    left += entry.path().filename().string().rfind("f", 0) == 0;
  }
  EXPECT_GE(packed, 64'999);
  EXPECT_EQ(left, kFiles - packed) << "what did not fit stays for the next report";
  EXPECT_NE(ReadFile(Logs("report.log")).find("The report is full"), std::string::npos);
}

TEST_F(ErrorReportTest, AServerThatCannotBeReachedIsAFailedSend) {
  WriteFile(Logs("x.dmp"), "dump");
  testing_support::MakeTestServices(env_.Path("svc.ini"), "log_collection=https://127.0.0.1:9/\nclick_host=127.0.0.1:9");
  env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  EXPECT_EQ(RunSetupProgram({"-nosendtelemetry", "-sendreport", kName}).exitCode, 1);
  EXPECT_NE(ReadFile(Logs("report.log")).find("SendRequest failed with error [WinHttpSendRequest"), std::string::npos)
      << ReadFile(Logs("report.log"));
  EXPECT_TRUE(FileExists(Logs(kName)));
}

// Packing alone, in this process: no setup log of its own is in the way.
TEST_F(ErrorReportTest, PackingNeedsAtLeastOneNonEmptyFile) {
  const std::wstring name = platform::FromUtf8(kName);
  EXPECT_EQ(diag::CreateArchive(name).path, L"") << "nothing collected";
  EXPECT_FALSE(FileExists(Logs(kName))) << "no archive without files";

  WriteFile(Logs("a.log"), "");
  WriteFile(Logs("b.dmp"), "");
  EXPECT_EQ(diag::CreateArchive(name).path, L"") << "only empty files";
  EXPECT_TRUE(FileExists(Logs("a.log"))) << "nothing is deleted without an entry";
  EXPECT_TRUE(FileExists(Logs("b.dmp")));
  const auto zip = ReadZip(Logs(kName));
  EXPECT_TRUE(zip.valid) << "the empty archive stays: " << zip.error;
  EXPECT_TRUE(zip.entries.empty());
}

}  // namespace

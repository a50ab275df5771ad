// nxcrash: fails on purpose in the ways the crash handler must survive, with
// the program's own handlers, log and follow-up, for the crash tests.
//
//   nxcrash MODE [--report-mode]
//
// MODE: worker-null-write (a write through a null pointer on a worker
// thread while the main thread waits), abort, uncaught-exception,
// pure-virtual-call, null-write-while-rotating (a worker holds the setup
// log's rotation lock, as a writer in the middle of a rotation would, and
// the main thread writes through a null pointer), null-write-after-moving-
// itself (its own file moved aside first, so that no follow-up copy can
// start). --report-mode fails as the report-sending process would. Without a display the report question
// goes to standard error.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "diag/crash_handler.h"
#include "platform/file.h"
#include "platform/module_path.h"
#include "platform/text.h"
#include "diag/log_directory.h"
#include "diag_core/logger.h"
#include "diag_core/report_mode.h"
#include "diag_core/setup_log.h"
#include "sys/threads.h"

namespace {

[[gnu::noinline]] void WriteThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 42;
}

class NullWriter : public sys::Thread {
  std::uint32_t Run() override {
    WriteThroughNull();
    return 0;
  }
};

// Holds the rotation lock of the setup log for good, from a handle of its own.
class RotationHolder : public sys::Thread {
 public:
  explicit RotationHolder(std::string log) : log_(std::move(log)) {}
  sys::Event held{false};

 private:
  std::uint32_t Run() override {
    platform::File file = platform::OpenFile(log_, platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate);
    file.LockByte(diag::Logger::kRotationLockOffset, std::chrono::seconds(10));
    held.Set();
    sys::Event never{false};
    never.Wait();
    return 0;
  }
  std::string log_;
};

[[gnu::noinline]] void CallAbort() { std::abort(); }

[[gnu::noinline]] void ThrowUncaught() { throw std::runtime_error("nobody catches this"); }

struct Base;
Base* volatile gUnderConstruction = nullptr;

[[gnu::noinline]] void CallPure();

// In the base's constructor the object is still a Base: a virtual call
// then reaches the runtime's pure-virtual handler.
struct Base {
  Base() {
    gUnderConstruction = this;
    CallPure();
  }
  virtual ~Base() = default;
  virtual void Pure() = 0;
};
struct Derived : Base {
  void Pure() override {}
};

void CallPure() { gUnderConstruction->Pure(); }

[[gnu::noinline]] void CallPureVirtual() { Derived derived; }

int Usage() {
  std::fprintf(stderr,
               "usage: nxcrash worker-null-write|abort|uncaught-exception|pure-virtual-call|null-write-while-rotating|"
               "null-write-after-moving-itself [--report-mode]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto followUp = diag::RunCrashFollowUp(L"127.0.0.1:9")) return *followUp;
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (argc > 2 && std::string(argv[2]) == "--report-mode") diag::SetReportMode(true);

  if (const std::wstring folder = diag::GetLogDirectory(); !folder.empty()) {
    diag::SetSetupLog(std::make_shared<diag::Logger>(folder + L"NebrixDiskSetup"));
  }
  diag::InstallCrashHandlers();

  if (mode == "worker-null-write") {
    NullWriter worker;
    worker.Start();
    worker.Wait(std::nullopt);
  } else if (mode == "abort") {
    CallAbort();
  } else if (mode == "uncaught-exception") {
    ThrowUncaught();
  } else if (mode == "pure-virtual-call") {
    CallPureVirtual();
  } else if (mode == "null-write-after-moving-itself") {
    const std::string self = platform::GetOwnExecutablePath();
    if (!platform::RenameFile(self, self + ".moved")) return 3;
    WriteThroughNull();
  } else if (mode == "null-write-while-rotating") {
    RotationHolder holder(platform::ToUtf8(diag::GetLogDirectory()) + "NebrixDiskSetup.log");
    holder.Start();
    holder.held.Wait();
    WriteThroughNull();
  } else {
    return Usage();
  }
  return 0;
}

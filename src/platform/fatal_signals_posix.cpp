#include "platform/fatal_signals_posix.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // RENAME_NOREPLACE
#include <cstring>

#include "platform/core_file_posix.h"
#include "platform/signal_safe_posix.h"

extern char** environ;

namespace platform {
namespace {

namespace safe = platform::signal_safe;
using crash::CoreThread;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kMaximumThreads = 512;
constexpr std::size_t kMaximumEnvironment = 2048;
constexpr int kCaptureWaitMs = 1000;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// The settings, copied into fixed storage: the handler must not allocate.
struct Settings {
  char dumpFolder[4096] = {};
  char dumpNamePrefix[512] = {};
  char followUpProgram[4096] = {};
  char followUpVariable[128] = {};
  const char* (*followUpValue)() = nullptr;
};
Settings gSettings;

// The crash lock: the id of the thread that handles a crash, 0 when none.
std::atomic<int> gCrashOwner{0};

// The registers of every thread: [0] the failing one, the others filled by
// the threads themselves when the capture signal reaches them.
enum class SlotState : int { Empty, Requested, Capturing, Captured };
CoreThread gThreads[kMaximumThreads];
std::atomic<SlotState> gSlotStates[kMaximumThreads];

char gDumpPath[8192];   // the dump while it is written
char gFinalPath[8192];  // the name it gets once complete
char* gEnvironment[kMaximumEnvironment];
char gFollowUpEntry[512];

int CaptureSignal() { return SIGRTMIN + 2; }

void CopyText(char* out, std::size_t capacity, const std::string& text) {
  out[0] = '\0';
  safe::Append(out, capacity, text.c_str());
}

void OnCaptureSignal(int, siginfo_t*, void* context) {
  const int self = safe::CurrentThreadId();
  for (std::size_t i = 1; i < kMaximumThreads; ++i) {
    SlotState requested = SlotState::Requested;
    if (gThreads[i].tid != self || !gSlotStates[i].compare_exchange_strong(requested, SlotState::Capturing)) continue;
    crash::FillThread(gThreads[i], self, *static_cast<const ucontext_t*>(context));
    gThreads[i].tid = self;
    gSlotStates[i].store(SlotState::Captured, std::memory_order_release);
    // Held here until the process ends, so that nothing changes under the dump.
    while (true) ::pause();
  }
}

bool AllSettled(std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    const SlotState state = gSlotStates[i].load(std::memory_order_acquire);
    if (state == SlotState::Requested || state == SlotState::Capturing) return false;
  }
  return true;
}

// Asks every other thread for its registers; the number of threads whose
// registers are in gThreads.
std::size_t CaptureOtherThreads(int self) {
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  std::size_t count = 1;
  alignas(8) char entries[4096];
  while (count < kMaximumThreads) {
    const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n && count < kMaximumThreads;) {
      const auto* record = reinterpret_cast<const unsigned char*>(entries + at);
      const unsigned short length = static_cast<unsigned short>(record[16] | (record[17] << 8));
      const char* name = entries + at + 19;
      at += length;
      int tid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (tid == 0 || tid == self) continue;
      gThreads[count].tid = tid;
      gSlotStates[count].store(SlotState::Requested);
      if (::syscall(SYS_tgkill, ::getpid(), tid, CaptureSignal()) == 0) ++count;
    }
  }
  ::close(dir);
  // Threads that do not answer in time (blocking the signal, or stopped)
  // are left out of the dump; a slot is withdrawn only before its thread
  // has begun to fill it.
  for (int waited = 0; waited < kCaptureWaitMs && !AllSettled(count); ++waited) safe::SleepMilliseconds(1);
  for (std::size_t i = 1; i < count; ++i) {
    SlotState requested = SlotState::Requested;
    gSlotStates[i].compare_exchange_strong(requested, SlotState::Empty);
  }
  while (!AllSettled(count)) safe::SleepMilliseconds(1);
  std::size_t kept = 1;
  for (std::size_t i = 1; i < count; ++i) {
    if (gSlotStates[i].load(std::memory_order_acquire) != SlotState::Captured) continue;
    if (kept != i) gThreads[kept] = gThreads[i];
    ++kept;
  }
  return kept;
}

// "<folder><base>[-n]<ending>": the n-th name of the dump, n > 1 only when
// the ones before are taken.
void DumpName(char* out, std::size_t capacity, const char* base, int n, const char* ending) {
  out[0] = '\0';
  safe::Append(out, capacity, gSettings.dumpFolder);
  safe::Append(out, capacity, base);
  if (n > 1) {
    safe::Append(out, capacity, "-");
    safe::AppendDecimal(out, capacity, n);
  }
  safe::Append(out, capacity, ending);
}

// Gives the complete dump its name without ever replacing a file there.
bool NameWithoutReplacing(const char* from, const char* to) {
  if (::link(from, to) == 0) {
    ::unlink(from);
    return true;
  }
  if (errno == EEXIST) return false;
  // A file system without hard links.
  return ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

// The dump is written under a name that reports do not collect, marked in
// use, and gets its ".dmp" name only once complete, so that a report never
// takes a torn dump for a whole one. Nothing at a name is opened or written
// over (another crash of the same second, or a FIFO or link someone placed
// at the predictable name): the next suffix is taken instead.
void WriteDump(std::size_t threadCount, int signal, const siginfo_t* info) {
  if (gSettings.dumpFolder[0] == '\0') return;
  char base[600];
  base[0] = '\0';
  if (gSettings.dumpNamePrefix[0] != '\0') {
    safe::Append(base, sizeof base, gSettings.dumpNamePrefix);
    safe::AppendDecimal(base, sizeof base, static_cast<std::int32_t>(safe::SecondsSince1970()));
  } else {
    char guid[39];
    safe::NewBracedGuid(guid);
    safe::Append(base, sizeof base, guid);
  }
  constexpr int kNames = 100;
  int fd = -1, n = 1;
  for (; n <= kNames && fd < 0; ++n) {
    DumpName(gDumpPath, sizeof gDumpPath, base, n, ".dmp.part");
    fd = ::open(gDumpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return;  // no dump; the follow-up still runs
  }
  if (fd < 0) return;
  ::flock(fd, LOCK_SH);  // in use, as an open log is
  if (!crash::WriteCoreFile(fd, gThreads, threadCount, signal, info)) {
    ::unlink(gDumpPath);  // a full disk, a second fault: better no dump than a torn one
    ::close(fd);
    return;
  }
  for (int final = n - 1; final <= kNames; ++final) {
    DumpName(gFinalPath, sizeof gFinalPath, base, final, ".dmp");
    if (NameWithoutReplacing(gDumpPath, gFinalPath)) break;
  }
  ::close(fd);
}

// The follow-up copy of the program: a fresh process, because nothing of
// the failing one (its heap, its locks, its toolkit) can be trusted now.
void RunFollowUp() {
  const char* value = gSettings.followUpValue ? gSettings.followUpValue() : nullptr;
  if (value == nullptr || gSettings.followUpProgram[0] == '\0') return;
  gFollowUpEntry[0] = '\0';
  safe::Append(gFollowUpEntry, sizeof gFollowUpEntry, gSettings.followUpVariable);
  safe::Append(gFollowUpEntry, sizeof gFollowUpEntry, "=");
  safe::Append(gFollowUpEntry, sizeof gFollowUpEntry, value);
  const std::size_t nameLength = std::strlen(gSettings.followUpVariable) + 1;
  std::size_t count = 0;
  for (char** e = environ; e != nullptr && *e != nullptr && count + 2 < kMaximumEnvironment; ++e) {
    if (std::strncmp(*e, gFollowUpEntry, nameLength) != 0) gEnvironment[count++] = *e;
  }
  gEnvironment[count++] = gFollowUpEntry;
  gEnvironment[count] = nullptr;
  char* arguments[] = {gSettings.followUpProgram, nullptr};

  const pid_t child = ::_Fork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    ::execve(gSettings.followUpProgram, arguments, gEnvironment);
    ::_exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Ends the process with `signal` as the system would have: its default
// action, without the system writing a core file of its own.
[[noreturn]] void DieOf(int signal) {
  ::prctl(PR_SET_DUMPABLE, 0);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), safe::CurrentThreadId(), signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);  // not reached: the pending signal ends the process on unblocking
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int self = safe::CurrentThreadId();
  int expected = 0;
  while (!gCrashOwner.compare_exchange_strong(expected, self)) {
    // A fault inside the handler itself: no second attempt.
    if (expected == self) DieOf(signal);
    // Another thread is writing its dump; this one waits its turn, which
    // never comes, as the process ends after the first.
    expected = 0;
    safe::SleepMilliseconds(10);
  }
  crash::FillThread(gThreads[0], self, *static_cast<const ucontext_t*>(context));
  const std::size_t threads = CaptureOtherThreads(self);
  WriteDump(threads, signal, info);
  RunFollowUp();
  DieOf(signal);
}

struct AlternateStack {
  void* memory = nullptr;
  ~AlternateStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, kAlternateStackSize);
  }
};

}  // namespace

void PrepareThreadForCrashes() {
  thread_local AlternateStack stack;
  if (stack.memory != nullptr) return;
  stack_t current{};
  // A stack someone else gave the thread (the sanitizer does) is kept.
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAlternateStackSize) {
    return;
  }
  void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t next{};
  next.ss_sp = memory;
  next.ss_size = kAlternateStackSize;
  if (::sigaltstack(&next, nullptr) != 0) {
    ::munmap(memory, kAlternateStackSize);
    return;
  }
  stack.memory = memory;
}

void InstallFatalSignalHandlers(const CrashSettings& settings) {
  CopyText(gSettings.dumpFolder, sizeof gSettings.dumpFolder, settings.dumpFolder);
  CopyText(gSettings.dumpNamePrefix, sizeof gSettings.dumpNamePrefix, settings.dumpNamePrefix);
  CopyText(gSettings.followUpProgram, sizeof gSettings.followUpProgram, settings.followUpProgram);
  CopyText(gSettings.followUpVariable, sizeof gSettings.followUpVariable, settings.followUpVariable);
  gSettings.followUpValue = settings.followUpValue;

  PrepareThreadForCrashes();
  // A write past the file-size limit then fails like a full disk, which
  // the writer reports, instead of ending the process unannounced.
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &fatal, nullptr);

  struct sigaction capture {};
  capture.sa_sigaction = OnCaptureSignal;
  capture.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&capture.sa_mask);
  ::sigaction(CaptureSignal(), &capture, nullptr);
}

// The signal handler wrote the dump before it started the follow-up.
bool CompleteCrashDump(const CrashSettings&) { return true; }

}  // namespace platform

/*
 * Checks the Linux guard across processes: a forked child holds it, reports over a pipe whether it
 * acquired, and sleeps until a signal ends it, while the parent tries the same name and others.
 * The expected paths show that TempEnv puts the runtime folder at run and the private temporary
 * folder below tmp, and the tests move those folders through the environment.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_env.h"

namespace platform {
namespace {

using testing_support::TempEnv;

// Holds the guard in a child process until it is told to end (or killed).
class Holder {
 public:
  // acquired_ is set only after the child has tried, because the read below waits for its single
  // byte; if the pipe cannot be made, pid_ stays -1 and acquired() is false.
  explicit Holder(const std::wstring& name) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      NamedMutex guard(name);
      const char c = guard.TryAcquire() == NamedMutex::Result::Acquired ? 'y' : 'n';
      (void)::write(ready[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    acquired_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~Holder() { End(SIGTERM); }
  void End(int signal) {
    // -1 means no child, or one already ended, so End acts once and the destructor after a manual
    // End does nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool acquired() const { return acquired_; }

 private:
  pid_t pid_ = -1;
  bool acquired_ = false;
};

TEST(NamedMutex, OneHolderPerNameUntilItsProcessEnds) {
  TempEnv env;
  const std::wstring name = L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82SessionId-1";
  // Neither signal lets the child run its destructor, so the lock must go with the process itself.
  for (int signal : {SIGTERM, SIGKILL}) {
    Holder holder(name);
    ASSERT_TRUE(holder.acquired());
    NamedMutex second(name);
    EXPECT_EQ(second.TryAcquire(), NamedMutex::Result::HeldElsewhere) << "refused at once";
    NamedMutex otherSession(L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82SessionId-2");
    EXPECT_EQ(otherSession.TryAcquire(), NamedMutex::Result::Acquired);
    holder.End(signal);
    NamedMutex third(name);
    EXPECT_EQ(third.TryAcquire(), NamedMutex::Result::Acquired) << "free once the holder ended by signal " << signal;
  }
}

// A runtime folder that cannot hold the lock is no reason to refuse the
// wizard: the private temporary folder takes it, and with neither there is
// no guard (not "already running").
TEST(NamedMutex, AnUnusableFolderIsNotAHolder) {
  TempEnv env;
  env.Set("XDG_RUNTIME_DIR", env.Path("no/such/folder"));
  NamedMutex fallback(L"guard");
  EXPECT_EQ(fallback.TryAcquire(), NamedMutex::Result::Acquired);
  EXPECT_EQ(fallback.path(), env.Path("tmp/Nebrix-" + std::to_string(::getuid()) + "/guard.lock"));
  // A regular file named as TMPDIR leaves no usable folder, so the result is Unavailable rather
  // than HeldElsewhere.
  testing_support::WriteFile(env.Path("not-a-folder"), "x");
  env.Set("TMPDIR", env.Path("not-a-folder"));
  NamedMutex none(L"guard2");
  EXPECT_EQ(none.TryAcquire(), NamedMutex::Result::Unavailable);
}

TEST(NamedMutex, LivesInTheRuntimeFolderElseThePrivateTemporaryFolder) {
  TempEnv env;
  const std::string privateTemp = env.Path("tmp/Nebrix-" + std::to_string(::getuid()) + "/guard.lock");
  NamedMutex inRuntime(L"guard");
  ASSERT_EQ(inRuntime.TryAcquire(), NamedMutex::Result::Acquired);
  EXPECT_EQ(inRuntime.path(), env.Path("run/guard.lock"));
  // With the variable unset, only the temporary folder is offered; inRuntime still holds
  // run/guard.lock, so this other file is free.
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  NamedMutex inTemp(L"guard");
  ASSERT_EQ(inTemp.TryAcquire(), NamedMutex::Result::Acquired);
  EXPECT_EQ(inTemp.path(), privateTemp);
}

}  // namespace
}  // namespace platform

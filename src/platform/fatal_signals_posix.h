// The last resort of a failing process: fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) end in one handler on an alternate stack, which
// writes a core file of the process, runs a follow-up copy of the program
// and waits for it, then lets the process die of the signal without a
// second dump by the system.
#pragma once

#include <string>

#include "platform/crash_stack.h"

namespace platform {

struct CrashSettings {
  // Where the dump goes (ends in '/'); empty: no dump.
  std::string dumpFolder;
  // The dump's name is this, the seconds since 1970 and ".dmp"; empty: a
  // new braced GUID and ".dmp".
  std::string dumpNamePrefix;
  // The program started after the dump, with `followUpVariable` set in its
  // environment to what `followUpValue` returns at the crash (null: no
  // follow-up). The callback runs inside the signal handler: it may only
  // read atomics and return static text.
  std::string followUpProgram;
  std::string followUpVariable;
  const char* (*followUpValue)() = nullptr;
};

// Installs the handlers (once per process; later calls replace the
// settings) and the calling thread's alternate stack.
void InstallFatalSignalHandlers(const CrashSettings& settings);

}  // namespace platform

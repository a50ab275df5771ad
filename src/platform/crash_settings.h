// What the last resort of a failing process needs to know, on either
// system: where its dump goes and under which name, and which program it
// starts afterwards to write the log line and ask about a report.
#pragma once

#include <string>

namespace platform {

struct CrashSettings {
  // Where the dump goes (UTF-8, ending in the system's separator); empty:
  // no dump.
  std::string dumpFolder;
  // The dump's name is this, the seconds since 1970 and ".dmp"; empty: a
  // new braced GUID and ".dmp".
  std::string dumpNamePrefix;
  // The program started after the failure, with `followUpVariable` set in
  // its environment to what `followUpValue` returns then (null: no
  // follow-up on Linux; an empty value on Windows, where the copy writes
  // the dump). The callback runs inside the failure handler: it may only
  // read atomics and return static text.
  std::string followUpProgram;
  std::string followUpVariable;
  const char* (*followUpValue)() = nullptr;
  // Windows: what the failing process does itself, after writing its own
  // dump, when the follow-up copy could not be started (the log line and
  // the question the copy would have written and asked). Null: nothing.
  void (*withoutFollowUp)() = nullptr;
};

// In the follow-up copy, first of all: what the failing process left to it.
// Windows: the dump of the failing process, written from here, but only
// for the process that started this copy to write it (its parent, the same
// program, proven by the handle of itself it let this copy inherit): false,
// and nothing done, for a request anybody else set. Linux: nothing to do
// (the handler wrote the dump), true.
bool CompleteCrashDump(const CrashSettings& settings);

}  // namespace platform

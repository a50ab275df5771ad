#include "platform/unhandled_exceptions_win.h"

#include <windows.h>
#include <dbghelp.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash_stack.h"
#include "platform/dll_search_win.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {
namespace {

// What the failing process tells the follow-up copy: its id, the failing
// thread's id and the address of the exception's pointers in its memory.
constexpr wchar_t kDumpRequestVariable[] = L"NEBRIX_CRASH_DUMP";

using WriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Prepared at installation, read at the failure: nothing is allocated
// while the process fails, until the follow-up is started.
struct Prepared {
  std::wstring dumpFolder;
  std::wstring dumpNamePrefix;
  std::wstring followUpProgram;
  std::wstring followUpVariable;
  const char* (*followUpValue)() = nullptr;
  void (*withoutFollowUp)() = nullptr;
  WriteDumpFunction writeDump = nullptr;
};
Prepared gPrepared;
CRITICAL_SECTION gCrashLock;
std::atomic<DWORD> gHandlingThread{0};  // the thread inside the filter
std::atomic<DWORD> gDumpThread{0};      // a thread writing this process's own dump

// dbghelp, loaded before it is needed (at a failure the loader's lock may be
// held by the failing thread); null without it: then there is no dump.
WriteDumpFunction LoadDumpWriter() {
  const auto dbghelp = static_cast<HMODULE>(LoadSystemLibrary(L"dbghelp.dll"));
  return dbghelp ? reinterpret_cast<WriteDumpFunction>(
                       reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                 : nullptr;
}

std::wstring BracedGuid() {
  GUID guid{};
  wchar_t text[40] = {};
  if (FAILED(::CoCreateGuid(&guid)) || ::StringFromGUID2(guid, text, 40) == 0) return L"{nxd}";
  return text;
}

// "<prefix><seconds>" or a braced GUID; "-2", "-3" ... when the name is taken.
std::wstring DumpBase(const std::wstring& prefix, int attempt) {
  std::wstring base =
      prefix.empty() ? BracedGuid() : prefix + std::to_wstring(static_cast<std::uint32_t>(std::time(nullptr)));
  if (attempt > 1) base += L"-" + std::to_wstring(attempt);
  return base;
}

struct DumpJob {
  WriteDumpFunction writeDump;
  HANDLE process;
  DWORD processId;
  HANDLE file;
  MINIDUMP_EXCEPTION_INFORMATION* exception;
  BOOL written;
};

DWORD WINAPI RunDumpJob(void* data) {
  auto& job = *static_cast<DumpJob*>(data);
  job.written = job.writeDump(job.process, job.processId, job.file, MiniDumpWithFullMemory, job.exception, nullptr,
                              nullptr);
  return 0;
}

// A process dumping itself does so from a thread of its own, which only
// dbghelp's work can stop: a fault there ends that thread alone.
DWORD WINAPI RunOwnDumpJob(void* data) {
  gDumpThread = ::GetCurrentThreadId();
  return RunDumpJob(data);
}

// Writes the full-memory dump of `process` into the folder as
// "<name>.dmp.part", a file of its own that nobody shares, and gives it its
// name only when it is whole: an error report never packs half a dump, and
// no existing file is ever written over.
void WriteDumpFile(DumpJob job, const std::wstring& folder, const std::wstring& prefix) {
  if (folder.empty() || !job.writeDump) return;
  const bool own = job.processId == ::GetCurrentProcessId();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::wstring path = folder + DumpBase(prefix, attempt) + L".dmp";
    const std::wstring part = path + L".part";
    job.file = ::CreateFileW(part.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (job.file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return;
    }
    job.written = FALSE;
    if (!own) {
      RunDumpJob(&job);
    } else if (const HANDLE writer = ::CreateThread(nullptr, 1 << 20, RunOwnDumpJob, &job, 0, nullptr)) {
      ::WaitForSingleObject(writer, INFINITE);
      ::CloseHandle(writer);
    }
    ::CloseHandle(job.file);
    if (job.written && ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return;
    const DWORD error = ::GetLastError();
    ::DeleteFileW(part.c_str());
    if (!job.written || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) return;
  }
}

// The environment of the follow-up copy: this process's, with the two
// variables that make it one. (Set in this process they would reach every
// program it starts from now on.)
std::wstring FollowUpEnvironment(const std::wstring& request, const std::wstring& value) {
  std::wstring block;
  const std::wstring ownPrefixes[] = {std::wstring(kDumpRequestVariable) + L"=", gPrepared.followUpVariable + L"="};
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      bool ours = false;
      for (const std::wstring& prefix : ownPrefixes) ours = ours || text.substr(0, prefix.size()) == prefix;
      if (!ours) block.append(text).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(strings);
  }
  block.append(ownPrefixes[0] + request).push_back(L'\0');
  block.append(ownPrefixes[1] + value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The follow-up copy writes the dump, then the log line and the question;
// the failing thread waits for it to end. False when it could not start.
// The copy inherits one handle: this process's own, the proof that the
// request is this process's (nobody else can hand it over).
bool RunFollowUp(EXCEPTION_POINTERS* exception) {
  if (gPrepared.followUpProgram.empty()) return false;
  HANDLE self = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &self,
                         PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, TRUE, 0)) {
    return false;
  }
  const char* value = gPrepared.followUpValue ? gPrepared.followUpValue() : nullptr;
  wchar_t request[128];
  std::swprintf(request, 128, L"%lu %lu %llx %llx", ::GetCurrentProcessId(), ::GetCurrentThreadId(),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(exception)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self)));
  std::wstring environment = FollowUpEnvironment(request, FromUtf8(value ? value : ""));
  std::wstring commandLine = L"\"" + gPrepared.followUpProgram + L"\"";
  // Only that handle is inherited.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  if (::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
      ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self, sizeof self, nullptr, nullptr)) {
    startup.lpAttributeList = list;
  }
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(
      gPrepared.followUpProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE | (startup.lpAttributeList ? EXTENDED_STARTUPINFO_PRESENT : 0),
      environment.data(), nullptr, &startup.StartupInfo, &process);
  if (startup.lpAttributeList) ::DeleteProcThreadAttributeList(list);
  ::CloseHandle(self);
  if (!started) return false;
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  return true;
}

LONG WINAPI OnExecuteHandler(EXCEPTION_POINTERS* exception) {
  const DWORD self = ::GetCurrentThreadId();
  // A failure of the handler's own work: a thread writing this process's
  // dump gives it up; on the handling thread the system takes over.
  if (self == gDumpThread.load()) ::ExitThread(1);
  if (self == gHandlingThread.load()) return EXCEPTION_CONTINUE_SEARCH;
  ::EnterCriticalSection(&gCrashLock);  // a second failing thread waits here for good
  gHandlingThread = self;
  if (!RunFollowUp(exception)) {
    // Without the copy the process dumps itself, which its stopped threads
    // can stall (a lock they hold), so only as the last way.
    MINIDUMP_EXCEPTION_INFORMATION information{self, exception, FALSE};
    WriteDumpFile({gPrepared.writeDump, ::GetCurrentProcess(), ::GetCurrentProcessId(), INVALID_HANDLE_VALUE,
                   exception ? &information : nullptr, FALSE},
                  gPrepared.dumpFolder, gPrepared.dumpNamePrefix);
    // What the copy would have done, done here: the user still hears of it.
    if (gPrepared.withoutFollowUp) gPrepared.withoutFollowUp();
  }
  // The process ends here, whichever thread failed (for a thread that was
  // not started by the program the system would end that thread alone).
  ::TerminateProcess(::GetCurrentProcess(), exception ? exception->ExceptionRecord->ExceptionCode : 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

void __cdecl OnAbortSignal(int) { RaiseCrash(); }
void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) { RaiseCrash(); }
void __cdecl OnPureCall() { RaiseCrash(); }

// abort writes its message (a message box in a program with windows)
// before it raises SIGABRT. The runtime of the system's msvcrt.dll may not
// have the switch; then the message goes to standard error at least.
void QuietAbort() {
  using SetAbortBehavior = unsigned int(__cdecl*)(unsigned int, unsigned int);
  const HMODULE runtime = ::GetModuleHandleW(L"msvcrt.dll");
  const auto setAbortBehavior = runtime ? reinterpret_cast<SetAbortBehavior>(reinterpret_cast<void*>(
                                              ::GetProcAddress(runtime, "_set_abort_behavior")))
                                        : nullptr;
  if (setAbortBehavior) setAbortBehavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
  _set_error_mode(_OUT_TO_STDERR);
}

// The failing process stands still from here on (the failing thread waits
// for this copy and then ends it): its dump shows one moment, and it does
// nothing more meanwhile, such as finishing a download and starting the
// installer while the question is open.
// The dump request's proof: `process` is a handle this copy inherited, of
// the process named in the request, which started this copy and runs this
// very program. A request set by anybody else names a handle that is not
// there, or not of that process, or a process that is not our parent.
bool IsFailingParent(HANDLE process, DWORD processId) {
  if (process == nullptr || ::GetProcessId(process) != processId) return false;
  if (static_cast<DWORD>(ParentProcessId()) != processId) return false;
  wchar_t own[MAX_PATH * 4], parent[MAX_PATH * 4];
  DWORD parentLength = MAX_PATH * 4;
  const DWORD ownLength = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
  if (ownLength == 0 || !::QueryFullProcessImageNameW(process, 0, parent, &parentLength)) return false;
  return ::CompareStringOrdinal(own, static_cast<int>(ownLength), parent, static_cast<int>(parentLength), TRUE) ==
         CSTR_EQUAL;
}

void StopOtherThreads(DWORD processId, DWORD failingThread) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != processId || entry.th32ThreadID == failingThread) continue;
    if (const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
      ::SuspendThread(thread);
      ::CloseHandle(thread);
    }
  }
  ::CloseHandle(snapshot);
}

}  // namespace

void RaiseCrash() {
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);  // not reached
  std::abort();
}

void InstallUnhandledExceptionHandlers(const CrashSettings& settings) {
  static const bool once = [] {
    ::InitializeCriticalSection(&gCrashLock);
    return true;
  }();
  (void)once;
  gPrepared.dumpFolder = FromUtf8(settings.dumpFolder);
  gPrepared.dumpNamePrefix = FromUtf8(settings.dumpNamePrefix);
  gPrepared.followUpProgram = FromUtf8(settings.followUpProgram);
  gPrepared.followUpVariable = FromUtf8(settings.followUpVariable);
  gPrepared.followUpValue = settings.followUpValue;
  gPrepared.withoutFollowUp = settings.withoutFollowUp;
  if (!gPrepared.writeDump) gPrepared.writeDump = LoadDumpWriter();
  // The failure ends in the filter, not in the system's dialog or the
  // runtime's message.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::signal(SIGABRT, OnAbortSignal);
  QuietAbort();
  _set_invalid_parameter_handler(OnInvalidParameter);
  _set_purecall_handler(OnPureCall);
  ::SetUnhandledExceptionFilter(OnExecuteHandler);
  PrepareThreadForCrashes();
}

bool CompleteCrashDump(const CrashSettings& settings) {
  wchar_t request[128] = {};
  const DWORD length = ::GetEnvironmentVariableW(kDumpRequestVariable, request, 128);
  // Not for the programs this copy starts.
  ::SetEnvironmentVariableW(kDumpRequestVariable, nullptr);
  if (length == 0 || length >= 128) return false;
  unsigned long processId = 0, threadId = 0;
  unsigned long long pointers = 0, inherited = 0;
  if (std::swscanf(request, L"%lu %lu %llx %llx", &processId, &threadId, &pointers, &inherited) != 4) return false;
  const auto process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(inherited));
  if (!IsFailingParent(process, processId)) return false;
  StopOtherThreads(processId, threadId);
  // The pointers are the failing process's, read by dbghelp from its memory.
  MINIDUMP_EXCEPTION_INFORMATION information{
      threadId, reinterpret_cast<EXCEPTION_POINTERS*>(static_cast<std::uintptr_t>(pointers)), TRUE};
  WriteDumpFile({LoadDumpWriter(), process, processId, INVALID_HANDLE_VALUE, pointers ? &information : nullptr, FALSE},
                FromUtf8(settings.dumpFolder), FromUtf8(settings.dumpNamePrefix));
  ::CloseHandle(process);
  return true;
}

}  // namespace platform

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/process_win.h"
#include "platform/text.h"

namespace platform {
namespace {

// The handles of the processes we started, by id, until they are waited
// for: a process's exit code is read through its handle, which keeps it
// after the process ended (an id alone may be taken by another process).
std::mutex& StartedLock() {
  static std::mutex lock;
  return lock;
}
std::map<ProcessId, HANDLE>& Started() {  // guarded by StartedLock()
  static std::map<ProcessId, HANDLE> started;
  return started;
}

HANDLE TakeKept(ProcessId pid) {
  std::lock_guard<std::mutex> guard(StartedLock());
  const auto found = Started().find(pid);
  if (found == Started().end()) return nullptr;
  const HANDLE process = found->second;
  Started().erase(found);
  return process;
}

// An environment block: "NAME=value\0...\0\0" in UTF-16.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += FromUtf8(entry);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

void KeepProcessHandle(ProcessId pid, void* process) {
  std::lock_guard<std::mutex> guard(StartedLock());
  HANDLE& slot = Started()[pid];
  if (slot != nullptr) ::CloseHandle(slot);
  slot = process;
}

namespace {

// `application` (or the command line's first word, when null) started with
// the command line.
ProcessId Create(const wchar_t* application, const std::wstring& commandLine,
                 const std::vector<std::string>* environment) {
  // The command line goes to the child unchanged (it splits it itself);
  // CreateProcessW may write into the buffer.
  std::wstring buffer = commandLine;
  std::wstring block = environment ? EnvironmentBlock(*environment) : std::wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The child gets the system's error mode, not this process's (set for its
  // own crash handling): its failures go to Windows' error reporting.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_DEFAULT_ERROR_MODE | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
  if (!::CreateProcessW(application, buffer.data(), nullptr, nullptr, FALSE, flags,
                        environment ? block.data() : nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  ::CloseHandle(info.hThread);
  KeepProcessHandle(static_cast<ProcessId>(info.dwProcessId), info.hProcess);
  return static_cast<ProcessId>(info.dwProcessId);
}

}  // namespace

ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment) {
  return Create(nullptr, commandLine, environment);
}

ProcessId SpawnImage(const File& image, const std::wstring& path, const std::wstring& commandLine) {
  const auto held = image.valid() ? image.Info() : std::nullopt;
  const auto named = StatPath(ToUtf8(path));
  if (!held || !named || held->device != named->device || held->inode != named->inode) {
    SetLastError(kErrorSharingViolation);
    return 0;
  }
  return Create(path.c_str(), commandLine, nullptr);
}

std::int32_t WaitForExitCode(ProcessId pid) {
  HANDLE process = TakeKept(pid);
  if (process == nullptr) {
    process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                            static_cast<DWORD>(pid));
  }
  if (process == nullptr) return -1;
  std::int32_t result = -1;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
    ::TerminateProcess(process, static_cast<UINT>(-1));
  } else if (DWORD code = 0; ::GetExitCodeProcess(process, &code)) {
    result = static_cast<std::int32_t>(code);
  }
  ::CloseHandle(process);
  return result;
}

void ForgetProcess(ProcessId pid) {
  if (const HANDLE process = TakeKept(pid)) ::CloseHandle(process);
}

bool ProcessExists(ProcessId pid) {
  if (pid <= 0) return false;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // it exists, but is not ours to see
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

void WaitUntilGone(ProcessId pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

ProcessId CurrentProcessId() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

ProcessId ParentProcessId() {
  const DWORD self = ::GetCurrentProcessId();
  for (const ProcessEntry& entry : EnumerateProcesses()) {
    if (entry.pid == static_cast<ProcessId>(self)) return entry.parentPid;
  }
  return 0;
}

std::vector<ProcessEntry> EnumerateProcesses() {
  std::vector<ProcessEntry> entries;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    entries.push_back({static_cast<ProcessId>(entry.th32ProcessID), static_cast<ProcessId>(entry.th32ParentProcessID)});
  }
  ::CloseHandle(snapshot);
  return entries;
}

// The full image name when the system offers it, else the module file name
// of the process-status library.
std::wstring ProcessImagePath(ProcessId pid) {
  std::vector<wchar_t> buffer(32768);
  if (pid == CurrentProcessId()) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
  }
  if (const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid))) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const bool found = ::QueryFullProcessImageNameW(process, 0, buffer.data(), &length) && length > 0;
    ::CloseHandle(process);
    if (found) return std::wstring(buffer.data(), length);
  }
  if (const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid))) {
    const DWORD length = ::GetModuleFileNameExW(process, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    ::CloseHandle(process);
    if (length > 0) return std::wstring(buffer.data(), length);
  }
  return {};
}

}  // namespace platform

// Starting a program as the desktop user on Windows: with the primary token
// of the user's process (CreateProcessWithTokenW), else through the desktop
// shell's automation (IShellDispatch2::ShellExecute), the new process then
// found by comparing process snapshots.
#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "diag_core/setup_log.h"
#include "launch/desktop_user.h"
#include "launch/launcher_exceptions.h"
#include "launch/launcher.h"
#include "platform/com_apartment_win.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sys/environment_probes.h"

namespace launch {
namespace {

// A failure inside a route: its text ends in " Error code: N" and a line feed.
class RouteError : public std::runtime_error {
 public:
  // Appends the code in decimal, e.g. RouteError("X failed.", 5).what() is "X failed. Error code:
  // 5" followed by a line feed. A failing HRESULT passed as long has its top bit set, so it shows
  // as a negative number.
  RouteError(const std::string& what, long code)
      : std::runtime_error(what + " Error code: " + std::to_string(code) + "\n") {}
};

// Converts exception what() texts, taken as UTF-8, for the wide error stream.
std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

// The system's message for the thread's last error, as the logs show it.
std::wstring LastErrorText() { return sys::FormatErrorText(::GetLastError()); }

// Owns one kernel handle and closes it on destruction. INVALID_HANDLE_VALUE passed to the
// constructor is stored as null, so one null test covers both failure values. A value written
// through out() skips that step, so callers that fill it that way check both values themselves.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  // Gives up ownership without closing the handle and leaves this object null, so its destructor
  // closes nothing.
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Holds one COM interface pointer and releases it on destruction. out() and outVoid() hand its
// address to the call that creates the interface, so the pointer should still be null then.
template <class T>
class Com {
 public:
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// Enables one privilege of this process's token; the error code, 0 when it
// is enabled (ERROR_NOT_ALL_ASSIGNED counts as a failure).
DWORD EnablePrivilege(HANDLE token, const wchar_t* name) {
  // A single LUID entry marked SE_PRIVILEGE_ENABLED; the previous state is not requested, so
  // nothing is restored afterwards.
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return ::GetLastError();
  // AdjustTokenPrivileges also succeeds when the token lacks the privilege, so the real outcome is
  // read from the last error after a successful call.
  if (!::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) return ::GetLastError();
  return ::GetLastError();  // ERROR_SUCCESS or ERROR_NOT_ALL_ASSIGNED
}

// Returns every entry of a toolhelp snapshot. When the first call reports ERROR_NO_MORE_FILES, the
// snapshot is empty and an empty vector is returned; any other first-call error throws RouteError.
// Iteration stops at the first failing Process32NextW, whatever its error.
std::vector<PROCESSENTRY32W> EnumerateProcessesInSnapshot(HANDLE snapshot) {
  std::vector<PROCESSENTRY32W> entries;
  PROCESSENTRY32W entry{};
  // The API requires dwSize to be set before the first call.
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot, &entry)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_NO_MORE_FILES) return entries;
    throw RouteError("EnumerateProcessesInSnapshot failed: ", static_cast<long>(error));
  }
  do {
    entries.push_back(entry);
  } while (::Process32NextW(snapshot, &entry));
  return entries;
}

// Returns an opened handle to the first process that appears in after but not in before and whose
// image path equals path, ignoring case; it returns null when none matches, and the caller owns
// the handle. A process counts as old only when its pid and its parent pid appear together in one
// entry of before, so a reused pid with a different parent counts as new.
HANDLE CompareSnapshotsAndFindProcessHandle(HANDLE before, HANDLE after, const std::wstring& path) {
  if (before == nullptr) {
    throw std::runtime_error("CompareSnapshotsAndFindProcessHandle failed: hSnapshotBefore is not a valid handle");
  }
  if (after == nullptr) {
    throw std::runtime_error("CompareSnapshotsAndFindProcessHandle failed: hSnapshotAfter is not a valid handle");
  }
  const auto old = EnumerateProcessesInSnapshot(before);
  for (const PROCESSENTRY32W& entry : EnumerateProcessesInSnapshot(after)) {
    bool existed = false;
    for (const PROCESSENTRY32W& known : old) {
      existed = existed || (known.th32ProcessID == entry.th32ProcessID &&
                            known.th32ParentProcessID == entry.th32ParentProcessID);
    }
    if (existed) continue;
    const std::wstring image = platform::ProcessImagePath(static_cast<platform::ProcessId>(entry.th32ProcessID));
    // Processes whose image path cannot be read come back empty and are skipped instead of failing
    // the search.
    if (image.empty() || platform::ToLower(image) != platform::ToLower(path)) continue;
    // SYNCHRONIZE lets the caller wait on the process, query access lets it read the exit code,
    // and terminate access lets WaitFor end it.
    const HANDLE process =
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    // A match that cannot be opened aborts the whole search; the caller's catch turns that into a
    // route failure.
    if (process == nullptr) throw std::runtime_error("CompareSnapshotsAndFindProcessHandle failed: cannot open process handle.");
    return process;
  }
  return nullptr;
}

// The desktop shell's IShellDispatch2, reached through the desktop window of
// the shell windows collection.
Com<IShellDispatch2> GetShellDispatch() {
  // Each step throws RouteError carrying the failing HRESULT, and the Com holders release every
  // intermediate interface when the function is left by return or throw. The chain goes from the
  // desktop window's IDispatch to its top-level browser, the active view, the view's background
  // object, its folder view, and finally the Application object.
  Com<IShellWindows> windows;
  HRESULT result = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                      windows.outVoid());
  if (FAILED(result)) throw RouteError("GetShellDispatch() CoCreateInstance failed.", result);
  VARIANT location{}, root{};
  ::VariantInit(&location);
  ::VariantInit(&root);
  long window = 0;
  Com<IDispatch> desktop;
  // Empty VARIANTs for location and root together with SWC_DESKTOP select the desktop window;
  // SWFO_NEEDDISPATCH asks for its IDispatch.
  result = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.out());
  if (FAILED(result) || desktop.get() == nullptr) {
    // FindWindowSW returns S_FALSE when no window is found. S_FALSE does not count as FAILED,
    // hence the extra null check, and it is reported as ERROR_NOT_FOUND.
    throw RouteError("GetShellDispatch() FindWindowSW failed.", result == S_FALSE ? ERROR_NOT_FOUND : result);
  }
  Com<IShellBrowser> browser;
  result = ::IUnknown_QueryService(desktop.get(), SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid());
  if (FAILED(result)) throw RouteError("GetShellDispatch() IUnknown_QueryService failed.", result);
  Com<IShellView> view;
  result = browser->QueryActiveShellView(view.out());
  if (FAILED(result)) throw RouteError("GetShellDispatch() QueryActiveShellView failed.", result);
  Com<IDispatch> background;
  result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid());
  if (FAILED(result)) throw RouteError("GetShellDispatch() GetItemObject failed.", result);
  Com<IShellFolderViewDual> folderView;
  result = background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid());
  if (FAILED(result)) throw RouteError("GetShellDispatch() QueryInterface(IShellFolderViewDual) failed.", result);
  Com<IDispatch> application;
  result = folderView->get_Application(application.out());
  if (FAILED(result)) throw RouteError("GetShellDispatch() get_Application failed.", result);
  Com<IShellDispatch2> dispatch;
  result = application->QueryInterface(IID_IShellDispatch2, dispatch.outVoid());
  if (FAILED(result)) throw RouteError("GetShellDispatch() QueryInterface(IShellDispatch2) failed.", result);
  return dispatch;
}

// Fills info on success, and the caller then owns both of its handles. Each failure appends one
// reason to errors and returns false, and every handle opened so far is closed by its Handle.
bool RunAsProcessUser(const std::wstring& path, const std::wstring& commandLine, DWORD userPid,
                      PROCESS_INFORMATION& info, std::wostringstream& errors) {
  {
    // This process's own token serves only to enable the two privileges and is closed when this
    // block ends.
    Handle own;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, own.out())) {
      errors << L"OpenProcessToken failed:  " << LastErrorText();
      return false;
    }
    if (const DWORD error = EnablePrivilege(own.get(), SE_INCREASE_QUOTA_NAME); error != ERROR_SUCCESS) {
      errors << Wide(RouteError("AdjustTokenPrivileges failed for SeIncreaseQuotaPrivilege: ", error).what());
      return false;
    }
    // SeDebugPrivilege lets the OpenProcess below reach a process that belongs to another user.
    if (const DWORD error = EnablePrivilege(own.get(), SE_DEBUG_NAME); error != ERROR_SUCCESS) {
      errors << Wide(RouteError("AdjustTokenPrivileges failed for SeDebugPrivilege: ", error).what());
      return false;
    }
  }
  // Query access is enough for opening the process's token.
  const Handle shell(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, userPid));
  if (shell.get() == nullptr) {
    errors << L"Can't open desktop shell process:  " << LastErrorText();
    return false;
  }
  Handle shellToken;
  if (!::OpenProcessToken(shell.get(), TOKEN_DUPLICATE, shellToken.out())) {
    errors << L"Can't get process token of desktop shell:  " << LastErrorText();
    return false;
  }
  Handle primary;
  const DWORD access = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
  // The shell's token is duplicated into a primary token, the kind that process creation takes,
  // with the access rights listed in access.
  if (!::DuplicateTokenEx(shellToken.get(), access, nullptr, SecurityImpersonation, TokenPrimary, primary.out())) {
    errors << L"Can't get primary token:  " << LastErrorText();
    return false;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The API may write into the command-line buffer, so a writable copy is passed instead of the
  // const argument.
  std::wstring buffer = commandLine;
  // The system's error mode, not this process's (see process_win.cpp).
  if (!::CreateProcessWithTokenW(primary.get(), 0, path.c_str(), buffer.data(), CREATE_DEFAULT_ERROR_MODE, nullptr,
                                 nullptr, &startup, &info)) {
    errors << L"CreateProcessWithTokenW failed:  " << LastErrorText();
    return false;
  }
  return true;
}

// Returns false on any failure, with the exception text appended to errors as one
// "RunProcessAsExplorerUser failed: " line. process stays null unless wantHandle is set and a new
// matching process was found.
bool RunProcessAsExplorerUser(const std::wstring& path, const std::wstring& args, std::wostringstream& errors,
                              bool wantHandle, HANDLE& process) {
  process = nullptr;
  const platform::ComApartment com;  // the shell's automation lives in one
  bool ok = false;
  // The snapshot handles stay open for the whole call and are closed on return, whether or not the
  // try block finished.
  Handle before, after;
  try {
    // Only a waiting caller needs the new process, so only then are privileges raised and a
    // snapshot taken before the launch.
    if (wantHandle) {
      Handle own;
      if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, own.out())) {
        throw RouteError("OpenProcessToken failed.", static_cast<long>(::GetLastError()));
      }
      // SeDebugPrivilege lets the later OpenProcess reach the new process, which runs as the
      // desktop user.
      if (const DWORD error = EnablePrivilege(own.get(), SE_DEBUG_NAME); error != ERROR_SUCCESS) {
        throw RouteError("AdjustTokenPrivileges failed for SeDebugPrivilege: ", static_cast<long>(error));
      }
      *before.out() = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
      // CreateToolhelp32Snapshot signals failure with INVALID_HANDLE_VALUE, which out() stores as
      // it is, hence both checks.
      if (before.get() == INVALID_HANDLE_VALUE || before.get() == nullptr) {
        throw RouteError("Failed to take processes snapshot before ShellExecute.", static_cast<long>(::GetLastError()));
      }
    }
    const Com<IShellDispatch2> dispatch = GetShellDispatch();
    if (dispatch.get() == nullptr) throw std::runtime_error("IShellDispatch2 is NULL");
    VARIANT arguments{}, folder{}, operation{}, show{};
    ::VariantInit(&arguments);
    ::VariantInit(&folder);
    ::VariantInit(&operation);
    ::VariantInit(&show);
    // Arguments, folder and verb are passed as BSTR VARIANTs, with an empty folder string and the
    // verb "open"; the show flag is an int.
    arguments.vt = VT_BSTR;
    arguments.bstrVal = ::SysAllocString(args.c_str());
    folder.vt = VT_BSTR;
    folder.bstrVal = ::SysAllocString(L"");
    operation.vt = VT_BSTR;
    operation.bstrVal = ::SysAllocString(L"open");
    show.vt = VT_INT;
    show.intVal = SW_SHOWNORMAL;
    BSTR file = ::SysAllocString(path.c_str());
    // The shell starts the program, so it runs as the desktop user in that session and is not this
    // process's child; no handle to it comes back.
    const HRESULT result = dispatch->ShellExecute(file, arguments, folder, operation, show);
    ::SysFreeString(file);
    ::VariantClear(&arguments);
    ::VariantClear(&folder);
    ::VariantClear(&operation);
    // The strings are freed before the result is checked, so the throw does not leak them; show
    // holds no allocation and needs no clearing.
    if (FAILED(result)) throw RouteError("IShellDispatch2.ShellExecute failed.", result);
    if (wantHandle) {
      *after.out() = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
      if (after.get() == INVALID_HANDLE_VALUE || after.get() == nullptr) {
        throw RouteError("Failed to take processes snapshot after ShellExecute.", static_cast<long>(::GetLastError()));
      }
      // process stays null when the later snapshot holds no new process with this path, and the
      // caller then does not wait.
      process = CompareSnapshotsAndFindProcessHandle(before.get(), after.get(), path);
    }
    ok = true;
  } catch (const std::exception& e) {
    errors << L"RunProcessAsExplorerUser failed: " << Wide(e.what());
  }
  return ok;
}

// Waits for the child; -1 when the wait failed (the child is then ended
// with -1) or its exit code cannot be read.
std::int32_t WaitFor(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
    ::TerminateProcess(process, static_cast<UINT>(-1));
    return -1;
  }
  DWORD code = 0;
  // A failed GetExitCodeProcess gives -1; otherwise the DWORD code is read as signed, e.g.
  // 0xFFFFFFFF becomes -1.
  return ::GetExitCodeProcess(process, &code) ? static_cast<std::int32_t>(code) : -1;
}

void FlushLog() {
  if (auto log = diag::SetupLog()) log->Flush();
}

}  // namespace

std::int32_t StartUsingPid(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                           std::uint32_t flags) {
  // The path is always quoted, e.g. C:\App\a.exe with -q gives "C:\App\a.exe" -q. The identity
  // route takes this line, while the session route gets path and args separately.
  const std::wstring commandLine = L"\"" + path + L"\" " + args;
  diag::Log(L"ACTION StartUsingPid [%s]", commandLine);
  // Flushed before either route runs, so the ACTION line is written out before the launch.
  FlushLog();

  std::wostringstream errors;
  PROCESS_INFORMATION info{};
  if (RunAsProcessUser(path, commandLine, userPid, info, errors)) {
    // The thread handle is not used, but it is wrapped so that both handles from info are closed
    // when this scope ends.
    const Handle process(info.hProcess), thread(info.hThread);
    const std::int32_t result = (flags & kLaunchWait) ? WaitFor(process.get()) : 0;
    diag::Log(L"ACTION StartUsingPid finished using RunAsProcessUser [%s]: %d\r\n", commandLine, result);
    return result;
  }
  diag::Log(L"RunAsProcessUser failed with error: [%s]. Trying to use RunProcessAsExplorerUser", errors.str());
  // Cleared so that only the session route's reasons are logged if it fails too.
  errors.str(L"");

  HANDLE found = nullptr;
  if (!RunProcessAsExplorerUser(path, args, errors, (flags & kLaunchWait) != 0, found)) {
    diag::Log(L"%s", errors.str());
    throw LauncherSLException(L"StartUsingPid failed.");
  }
  const Handle process(found);
  // When no process was found (null), the result is 0 even with kLaunchWait.
  const std::int32_t result = (flags & kLaunchWait) && process.get() != nullptr ? WaitFor(process.get()) : 0;
  diag::Log(L"ACTION StartUsingPid finished using RunProcessAsExplorerUser [%s]: %d\r\n", commandLine, result);
  return result;
}

}  // namespace launch

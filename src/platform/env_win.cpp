#include <windows.h>
#include <shellapi.h>

#include "platform/com_apartment_win.h"
#include "platform/env.h"
#include "platform/process_win.h"

namespace platform {

bool Env::ShellOpen(const std::wstring& target) {
  // Between double quotes, so that the shell takes it as one document.
  const std::wstring quoted = L"\"" + target + L"\"";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = quoted.c_str();
  info.nShow = SW_SHOWNORMAL;
  const ComApartment com;  // the shell's handlers expect one, on any thread that calls
  return ::ShellExecuteExW(&info) != 0;
}

std::optional<ProcessId> Env::SpawnElevated(const std::wstring& path, const std::wstring& args, bool showNormal,
                                            bool wantProcess) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process handle only for a caller that waits: no handle held for nothing.
  info.fMask = (wantProcess ? SEE_MASK_NOCLOSEPROCESS : 0) | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = path.c_str();
  info.lpParameters = args.c_str();
  info.nShow = showNormal ? SW_SHOWNORMAL : SW_HIDE;
  const ComApartment com;
  if (!::ShellExecuteExW(&info)) return std::nullopt;  // 1223 when the user said no
  // The shell gives no handle when it handed the start to a running program.
  if (!wantProcess || info.hProcess == nullptr) return 0;
  const ProcessId pid = static_cast<ProcessId>(::GetProcessId(info.hProcess));
  KeepProcessHandle(pid, info.hProcess);
  return pid;
}

// The shell reports a refused elevation itself.
std::uint32_t Env::ElevationRefusal(std::int32_t) { return 0; }

}  // namespace platform

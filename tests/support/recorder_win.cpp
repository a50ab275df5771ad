// A stand-in program for the tests of the Windows build. It appends the
// command line it was given, exactly as the system passed it (UTF-8), as
// one line to "<its own path>.args", and exits with the number in
// NXRECORDER_EXIT (0 without it), after sleeping NXRECORDER_SLEEP_MS
// milliseconds when that is set (so that a test can look at it running).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void Append(const std::wstring& path, const std::string& line) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string data = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

int main() {
  wchar_t self[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
  if (length == 0 || length >= 32768) return 100;
  const std::wstring record = std::wstring(self, length) + L".args";
  Append(record, Utf8(::GetCommandLineW()));
  char value[64];
  if (::GetEnvironmentVariableA("NXRECORDER_SLEEP_MS", value, sizeof value) > 0) {
    ::Sleep(static_cast<DWORD>(std::strtoul(value, nullptr, 10)));
  }
  if (::GetEnvironmentVariableA("NXRECORDER_EXIT", value, sizeof value) > 0) {
    return static_cast<int>(std::strtoul(value, nullptr, 0));
  }
  return 0;
}

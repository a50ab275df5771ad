/*
 * Fetches the system's message text for an error code with FormatMessageW in the user's default
 * language. It falls back to WinHTTP's message table for codes in that library's range.
 */
#include <windows.h>

#include "platform/error_codes.h"

namespace platform {
namespace {

// Neutral language, default sublanguage: the user's own language.
constexpr DWORD kUserDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

}  // namespace

// The system's own text; WinHTTP's codes from its library's messages.
std::wstring ErrorMessage(std::uint32_t code) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, kUserDefaultLanguage, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Codes 12000 to 12999 are looked up in winhttp.dll; GetModuleHandleW finds it only when it is
  // already loaded, so this path never loads it.
  if (length == 0 && code >= 12000 && code < 13000) {
    if (const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll")) {
      length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                winhttp, code, kUserDefaultLanguage, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    }
  }
  // length counts the characters written, without the terminator; a failure gives an empty string.
  std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  // The buffer comes from the system (ALLOCATE_BUFFER) and is freed whenever one was given.
  if (text != nullptr) ::LocalFree(text);
  return message;
}

}  // namespace platform

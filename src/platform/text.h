// Text conversions between the program's wide strings (UTF-32 on Linux,
// UTF-16 on Windows) and UTF-8, plus the UTF-16 measurements that external
// formats depend on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Invalid code points (surrogates, values above U+10FFFF) become U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Malformed or truncated sequences become U+FFFD; never throws.
std::wstring FromUtf8(std::string_view text);

// Number of UTF-16 code units the text occupies (characters above U+FFFF
// take two), which is what limits and sizes of Windows formats count.
std::size_t Utf16Length(std::wstring_view text);

// Lower-cases character by character with the system's invariant Unicode
// rules (Linux: the C.UTF-8 locale), independent of the process locale.
std::wstring ToLower(std::wstring_view text);
wchar_t ToLower(wchar_t c);

// UTF-16LE bytes of the text (characters above U+FFFF as surrogate pairs),
// with a terminating zero unit when asked for.
enum class Terminator { Without, With };
std::string ToUtf16LeBytes(std::wstring_view text, Terminator terminator);

// Decodes UTF-16LE code units; unpaired surrogates become U+FFFD.
std::wstring FromUtf16Le(const unsigned char* bytes, std::size_t units);

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix);

// The system's single-byte text, where a format asks for it: on Windows the
// ANSI code page (a character it lacks becomes the page's default
// character), on Linux UTF-8, which is what a Linux system's text is.
std::string ToSystemCodePage(std::wstring_view text);
std::wstring FromSystemCodePage(std::string_view text);

}  // namespace platform

// Encodings of the service's URLs: the program's own URL encoding and the
// base-32 text of a digest.
#pragma once

#include <string>
#include <string_view>

#include "platform/md5.h"

namespace net {

// Copies the text, replacing characters below 32 and the 21 characters
// blank " # % & ' * + , : ; < > ? [ ] ^ ` { | } by "%" and two upper-case
// hexadecimal digits of the low byte of the character's UTF-16 unit.
// Everything else (including "/", "=", DEL and non-ASCII letters) stays.
std::wstring UrlEncode(std::wstring_view text);

// Every byte of the UTF-8 text except letters, digits and "-._~" as "%"
// and two upper-case hexadecimal digits: a value that can sit in a query or
// a form body without ending it ("&", "=", "#", blanks, quotes).
std::string PercentEncode(std::string_view utf8);

// UrlEncode, and "/" as "%2F" too: a value inside one segment of the click
// counter's path, which cannot end the segment, the path or the request.
std::wstring EncodePathValue(std::wstring_view text);

// 26 characters of "0123456789abcdefghijklmnopqrstuv", five bits each,
// taken from the least significant end of each byte first.
std::string Base32(const platform::Md5Digest& digest);

}  // namespace net

// The identifiers the installed client keeps in the roaming data folder.
#pragma once

#include <string>

namespace sys {

// The 32 hexadecimal digits of the GUID in "Nebrix/ui"; 32 letters F when
// the file is missing, unreadable or not exactly 38 bytes; empty when what
// remains after dropping braces and dashes is not 32 characters.
std::wstring GetClientUid();

}  // namespace sys

// The identifiers the installed client keeps in the roaming data folder.
#pragma once

#include <string>

namespace sys {

// The 32 hexadecimal digits of the GUID in "Nebrix/ui"; 32 letters F when
// the file is missing, unreadable or not exactly 38 bytes; empty when what
// remains after dropping braces and dashes is not 32 characters.
std::wstring GetClientUid();

// The 32 hexadecimal digits of "Nebrix/ui_nxd2"; the file (mode 0600) is
// created with a new GUID when it is missing, has another size or cannot be
// read. When creating it fails: 32 letters E.
std::wstring GetOrCreateInstallationUid();

// A new random GUID's 32 upper-case hexadecimal digits; empty when the
// system's random generator fails.
std::wstring NewGuidDigits();

// A new random GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
// empty when the system's random generator fails.
std::wstring NewBracedGuid();

}  // namespace sys

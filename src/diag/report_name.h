// The name of an error-report archive and the machine identifier in it.
#pragma once

#include <string>

namespace diag {

// The 32 digits of the GUID in RoamingAppData's "Nebrix/ui" when that file
// is a 38-byte file whose digits are 32; otherwise a new braced GUID.
std::wstring GetMachineUid();

// "<year>-<MM>-<DD>_<hh>-<mm>_Win_<name>_9990_<suffix>.zip" in local time:
// the name part is `userName`, else the machine identifier, with "." and
// "@" made "-" ("auto" when empty); the suffix is six characters of a second
// machine identifier. Empty when this program's file version cannot be
// read. Writes "GenerateZipName: userName [%s]." to the report log.
std::wstring GenerateZipName(const std::wstring& userName);

}  // namespace diag

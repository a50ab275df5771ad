// The folder of the logs, the crash dumps and the report archive.
#pragma once

#include <string>

namespace diag {

// LocalAppData (else the APPDATA variable) + "Nebrix/Nebrix.Disk.2/",
// created when missing. Ends with '/'; empty when no base folder is known.
std::wstring GetLogDirectory();

}  // namespace diag

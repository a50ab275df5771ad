// The process entry: the system check, the setup log, RunSetup and the
// closing telemetry step.
#pragma once

#include <string>
#include <vector>

#include "app/services.h"

namespace app {

// `arguments` with the program path first; `commandLineTail` is logged as
// the command line. Returns the exit code.
int ProcessEntry(const std::vector<std::wstring>& arguments, const std::wstring& commandLineTail,
                 const Services& services);

// Tells the user that this system is not supported (message 1260, nothing
// logged) and returns the exit code for it, 1.
int RefuseUnsupportedSystem();

}  // namespace app

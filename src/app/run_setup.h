// RunSetup: parses the command line and performs one run (error-report
// upload, client start, client restart, silent setup or the wizard).
#pragma once

#include <string>
#include <vector>

#include "app/services.h"

namespace app {

// `arguments` as split from the command line, the program path first.
// Returns the exit code; `noSendTelemetry` tells whether activities are
// only to be stored. Catches every exception of the runs.
int RunSetup(const std::vector<std::wstring>& arguments, bool& noSendTelemetry, const Services& services);

// The name of the single-instance guard of this login session.
std::wstring WizardMutexName();

}  // namespace app

// The closing telemetry step of a run: what the system is, which .NET
// generations it has, the experiment group and the setup source, then the
// send.
#pragma once

#include <cstdint>

#include "sys/windows_version.h"
#include "telemetry/telemetry_sender.h"

namespace app {

// The activity of the system version: 28645 for 10.0 and later down to
// 28312 for 5.1; 0 for anything older.
std::int32_t SystemActivity(const sys::WindowsVersion& version);

// Records the closing activities (system, .NET, 28806, "exp-X", "src").
void RecordClosingActivities();

// RecordClosingActivities, then the send of everything collected.
void RunTelemetrySendStep(const telemetry::ClickCounter& counter);

}  // namespace app

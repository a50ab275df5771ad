/*
 * The product data folder serves as the log directory.
 */
#include "diag/log_directory.h"

#include "sys/environment_probes.h"

namespace diag {

std::wstring GetLogDirectory() { return sys::ProductDataFolder(); }

}  // namespace diag

// Which partner products a setup offers, decided from the configuration.
#pragma once

#include <cstdint>
#include <functional>

#include "setup/configuration_file.h"

namespace setup {

// The partner offer from a loaded configuration: configured and browser,
// plus the browser manager for "BrowserManagerRatio" percent of the draws
// of `random` (a 32-bit number from a secure source).
std::int32_t DecidePartnerOffer(const SetupConfiguration& config, std::int32_t mode,
                                const std::function<std::uint32_t()>& random);

}  // namespace setup

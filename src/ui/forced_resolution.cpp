/*
 * Reads the DPI test hook. A value that atoi cannot parse, or one that is not positive such as "0"
 * or "-96", gives nothing.
 */
#include "ui/forced_resolution.h"

#include <cstdlib>

#include "platform/test_hooks.h"

namespace ui {

std::optional<int> ForcedResolution() {
  const auto value = platform::TestHookValue(platform::TestHook::Dpi);
  if (!value) return std::nullopt;
  const int dpi = std::atoi(value->c_str());
  return dpi > 0 ? std::optional<int>(dpi) : std::nullopt;
}

}  // namespace ui

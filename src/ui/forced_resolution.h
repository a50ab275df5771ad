// The resolution a test asks the wizard to lay itself out for instead of
// the screen's (pictures of the wizard at another resolution): the test
// hook NEBRIX_DPI, in builds with test hooks.
#pragma once

#include <optional>

namespace ui {

// The forced dots per inch, or nothing (then the screen's count).
std::optional<int> ForcedResolution();

}  // namespace ui

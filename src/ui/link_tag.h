// The address in a link's opening tag, as the text markup gives it.
#pragma once

#include <string>

namespace ui {

// The address of `<a href="ADDRESS">` (the pattern <a href="(.*)">, matched
// against the whole tag); empty when the tag does not match.
std::wstring LinkAddressOf(const std::wstring& tag);

}  // namespace ui

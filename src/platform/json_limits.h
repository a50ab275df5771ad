// A check that runs before a JSON text reaches a recursive reader: a
// hostile text nested thousands of levels deep would exhaust its stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The deepest nesting a JSON text of ours holds; answers nest two levels.
inline constexpr std::size_t kMaximumJsonDepth = 32;

// True when objects and arrays (outside strings) nest at most `maximum`
// levels deep. Says nothing else about whether the text is valid JSON.
bool JsonNestingWithin(std::string_view text, std::size_t maximum = kMaximumJsonDepth);

}  // namespace platform

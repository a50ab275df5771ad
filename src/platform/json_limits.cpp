/*
 * Scans the text once, tracking bracket depth outside string literals and failing as soon as an
 * opener takes the depth past the maximum.
 */
#include "platform/json_limits.h"

namespace platform {

bool JsonNestingWithin(std::string_view text, std::size_t maximum) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '{': case '[':
        if (++depth > maximum) return false;
        break;
      case '}': case ']':
        // A closer at depth zero is ignored, so "]]]]" followed by 32 openers still counts to 32.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

}  // namespace platform

// A check that runs before an XML text reaches the property tree's reader,
// which recurses once per level of nested elements: a hostile settings file
// nested a hundred thousand levels deep would exhaust its stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace sys {

// True when the reader would finish the text, or stop at an error, with
// elements nested at most `maximum` levels deep. The scan follows the
// reader's own grammar (the one read_xml uses: comments, CDATA, processing
// instructions and the DOCTYPE skipped as it skips them, attribute values in
// either quote, a NUL ending the text) without its recursion, so it goes
// where the reader goes and stops no later than the reader does.
bool XmlNestingWithin(std::string_view text, std::size_t maximum);

}  // namespace sys

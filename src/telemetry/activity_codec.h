// The activity file's format without Boost: a reader and a writer of our
// own for exactly the records the file holds, giving the bytes that
// Boost.Serialization 1.74's text archive writes and reading what its
// reader reads (library versions up to 18; the Windows build has no Boost
// library, the Linux build proves the two agree).
#pragma once

#include <string>
#include <string_view>

#include "telemetry/activity_item.h"

namespace telemetry::codec {

// The chunk of an archive text; the items read before an error stay (the
// later of two items of one name wins), as with the Boost reader. A string
// longer than the text is an error, never an allocation.
core_utils::telemetry_chunk Read(std::string_view text);

// The archive text of a chunk (library version 18), one line ended by a
// line feed.
std::string Write(const core_utils::telemetry_chunk& chunk);

}  // namespace telemetry::codec

// Bytes from the system's secure random generator.
#pragma once

#include <cstddef>

namespace platform {

// Fills `out`; false when the generator failed (nothing usable was written).
bool RandomBytes(void* out, std::size_t length);

}  // namespace platform

// The activity archive through the codec of our own (no Boost library in
// the Windows build).
#include "telemetry/activity_codec.h"
#include "telemetry/activity_store.h"

namespace telemetry {

core_utils::telemetry_chunk ReadChunk(const std::string& text) { return codec::Read(text); }

std::string WriteChunk(const core_utils::telemetry_chunk& chunk) { return codec::Write(chunk); }

}  // namespace telemetry

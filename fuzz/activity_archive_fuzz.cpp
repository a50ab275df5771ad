// The activity file: the text archive, what is read of it, and the merge,
// subtraction and writing that follow.
#include "fuzz_input.h"
#include "telemetry/activity_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core_utils::telemetry_chunk read = telemetry::ReadChunk(fuzz::AsText(data, size));
  core_utils::telemetry_chunk merged = read;
  telemetry::MergeEvents(merged, read);
  telemetry::SubtractEvents(merged, read);
  const core_utils::telemetry_chunk again = telemetry::ReadChunk(telemetry::WriteChunk(read));
  if (again.items.size() != read.items.size()) __builtin_trap();  // what was read must survive a round trip
  return 0;
}

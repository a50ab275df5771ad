// The activity file's codec of our own (the Windows build's reader and
// writer): it reads what Boost.Serialization's reader reads, and what it
// writes reads back as the same chunk.
#include "fuzz_input.h"
#include "telemetry/activity_codec.h"
#include "telemetry/activity_store.h"

namespace {

bool Same(const core_utils::telemetry_chunk& a, const core_utils::telemetry_chunk& b) {
  if (a.items.size() != b.items.size()) return false;
  for (const auto& [name, item] : a.items) {
    const auto other = b.items.find(name);
    if (other == b.items.end() || item->type != other->second->type || item->count != other->second->count ||
        item->value != other->second->value) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::AsText(data, size);
  const core_utils::telemetry_chunk ours = telemetry::codec::Read(text);
  if (!Same(ours, telemetry::ReadChunk(text))) __builtin_trap();  // the Linux build reads with Boost
  const std::string written = telemetry::codec::Write(ours);
  if (written != telemetry::WriteChunk(ours) || !Same(telemetry::codec::Read(written), ours)) __builtin_trap();
  return 0;
}

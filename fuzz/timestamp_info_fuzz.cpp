// A time-stamp token's TSTInfo: what was stamped and when.
#include "fuzz_input.h"
#include "trust/timestamp_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string der = fuzz::AsText(data, size);
  if (const auto info = trust::ReadTimestampInfo(der)) {
    if (info->hashOid.size() + info->imprint.size() > der.size()) __builtin_trap();  // both lie inside the input
  }
  return 0;
}

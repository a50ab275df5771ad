// The version note of an executable (the earlier client's, the program's
// own): any file, however its headers lie, gives a version or none.
#include "fuzz_input.h"
#include "platform/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::GetFileVersion(fuzz::ScratchFile(fuzz::AsText(data, size)));
  return 0;
}

// The setup tag in a program image.
#include "fuzz_input.h"
#include "setup/setup_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image = fuzz::AsText(data, size);
  setup::ParseSetupTag(image);
  // The same text between the markers, as the distribution server writes it.
  setup::ParseSetupTag("ELF" + setup::MakeSetupTagBlock(image));
  return 0;
}

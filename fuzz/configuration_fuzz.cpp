// The setup configuration: its integrity line, its key=value lines, the
// integer keys and the partner offer decided from them.
#include "fuzz_input.h"
#include "setup/configuration_file.h"
#include "setup/partner_offer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::ScratchFile(fuzz::AsText(data, size));
  setup::CheckConfigurationIntegrity(path);
  if (const auto config = setup::ParseConfigurationFile(path)) {
    setup::ReadIntegerKey(*config, "ExpQ1");
    setup::DecidePartnerOffer(*config, 2, [] { return 42u; });
  }
  return 0;
}

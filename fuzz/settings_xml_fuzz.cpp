// The earlier clients' settings files: the nesting check and the XML reader
// behind it, which must never run out of stack (inputs up to the 1 MiB a
// settings file may have; see scripts/fuzz).
#include "fuzz_input.h"
#include "platform/text.h"
#include "sys/migration.h"
#include "sys/xml_nesting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::AsText(data, size);
  // Deeper limits are deeper exactly when the text nests deeper.
  if (sys::XmlNestingWithin(text, 2) && !sys::XmlNestingWithin(text, 3)) __builtin_trap();
  const std::wstring file = platform::FromUtf8(fuzz::ScratchFile(text));
  sys::ReadXmlText(file, "Nebrix.Disk/User/Uid");
  sys::ReadXmlText(file, "NebrixUploaderSettings/User/LastUserID");
  return 0;
}

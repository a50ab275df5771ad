// The appended signature: the trailer at the end of a package, and the CMS
// signature it points at, through the whole verifier (with no trusted root).
#include "fuzz_input.h"
#include "trust/appended_signature.h"
#include "trust/signature_verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image = fuzz::AsText(data, size);
  const trust::SignatureParts parts = trust::SplitSignedImage(image);
  if (parts.layout == trust::SignatureLayout::Signed &&
      parts.content.size() + parts.signature.size() + trust::kTailSize != image.size()) {
    __builtin_trap();  // the parts must lie inside the image and cover it
  }
  trust::CheckEmbeddedSignature(fuzz::ScratchFile(image), trust::SignatureTrust{"", "", false});
  return 0;
}

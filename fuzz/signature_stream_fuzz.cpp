// The package check made from the bytes as they stream past must agree with
// the check of the finished file, for any bytes and any block size.
#include "fuzz_input.h"
#include "platform/file.h"
#include "trust/signature_stream_posix.h"
#include "trust/signature_verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the block size.
  const std::size_t block = 1 + (static_cast<std::size_t>(data[0]) << 8 | data[1]);
  const std::string image = fuzz::AsText(data + 2, size - 2);
  const std::string path = fuzz::ScratchFile(image);
  const trust::SignatureTrust trust{"", "", false};
  const trust::TrustVerdict fromFile = trust::CheckEmbeddedSignature(path, trust);
  trust::SignatureStream stream;
  for (std::size_t at = 0; at < image.size(); at += block) {
    stream.Update(reinterpret_cast<const std::uint8_t*>(image.data()) + at, std::min(block, image.size() - at));
  }
  const platform::File file = platform::OpenFile(path, platform::kOpenRead);
  const trust::TrustVerdict streamed = stream.Finish(trust, file);
  if (streamed.result != fromFile.result || streamed.lastError != fromFile.lastError) __builtin_trap();
  return 0;
}

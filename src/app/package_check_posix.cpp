#include "app/package_check.h"

#include "platform/text.h"
#include "trust/signature_stream_posix.h"

namespace app {
namespace {

// The package's signature checked as it downloads, with the verdict and log
// line of the check of the finished file.
class StreamedSignatureCheck : public setup::IPackageCheck {
 public:
  explicit StreamedSignatureCheck(trust::SignatureTrust trust) : trust_(std::move(trust)) {}
  void Update(const std::uint8_t* data, std::size_t length) override { stream_.Update(data, length); }
  bool Finish(const std::wstring& path, const platform::File& file) override {
    return trust::AcceptVerdict(path, stream_.Finish(trust_, file));
  }
  bool CheckFile(const std::wstring& path, const platform::File& file) override {
    return trust::AcceptVerdict(path, trust::CheckEmbeddedSignature(file, trust_));
  }

 private:
  const trust::SignatureTrust trust_;
  trust::SignatureStream stream_;
};

}  // namespace

setup::PackageCheckFactory PackageCheckWhileDownloading(const trust::SignatureTrust& trust) {
  return [trust]() -> std::unique_ptr<setup::IPackageCheck> { return std::make_unique<StreamedSignatureCheck>(trust); };
}

}  // namespace app

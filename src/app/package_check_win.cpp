#include "app/package_check.h"

namespace app {
namespace {

// The system's verifier (WinVerifyTrust) reads the finished file, through
// the engine's own handle: the file that runs is the file that was checked,
// and no second opening meets the engine's (a check by name would be
// refused a share of the file while the engine holds it).
class FileSignatureCheck : public setup::IPackageCheck {
 public:
  explicit FileSignatureCheck(trust::SignatureTrust trust) : trust_(std::move(trust)) {}
  void Update(const std::uint8_t*, std::size_t) override {}
  bool Finish(const std::wstring& path, const platform::File& file) override { return CheckFile(path, file); }
  bool CheckFile(const std::wstring& path, const platform::File& file) override {
    return trust::AcceptVerdict(path, trust::CheckEmbeddedSignature(file, trust_));
  }

 private:
  const trust::SignatureTrust trust_;
};

}  // namespace

setup::PackageCheckFactory PackageCheckWhileDownloading(const trust::SignatureTrust& trust) {
  return [trust]() -> std::unique_ptr<setup::IPackageCheck> { return std::make_unique<FileSignatureCheck>(trust); };
}

}  // namespace app

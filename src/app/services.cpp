#include "app/services.h"

#include "platform/text.h"
#include "trust/signature_stream.h"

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

telemetry::ClickCounter Services::ClickCounter() const { return {config.clickHost, serverTrust}; }

auth::OAuthServer Services::OAuthServer() const {
  return {config.oauthHost, platform::ToUtf8(config.oauthClientId), platform::ToUtf8(config.oauthClientSecret),
          serverTrust};
}

diag::ReportServer Services::ReportServer() const { return {config.logCollection, serverTrust}; }

setup::SetupOptions Services::SetupOptions() const {
  setup::SetupOptions options;
  options.testServer = config.distTest;
  options.productionServer = config.distProduction;
  options.serverTrust = serverTrust;
  options.validator = [trust = signatureTrust](const std::wstring& path) {
    return trust::VerifyEmbeddedSignature(path, trust);
  };
  options.packageCheck = [trust = signatureTrust]() -> std::unique_ptr<setup::IPackageCheck> {
    return std::make_unique<StreamedSignatureCheck>(trust);
  };
  return options;
}

Services MakeServices(ServiceConfig config) {
  Services services;
  services.serverTrust = net::ServerTrust::Load(config.serverRoots, config.pinnedIssuers);
  services.signatureTrust = trust::SignatureTrust{config.signingAnchors, config.distrusted, true};
  strings::SetWebHosts(config.web);
  services.config = std::move(config);
  return services;
}

}  // namespace app

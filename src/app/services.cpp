/*
 * Builds each part's options from one Services value. MakeServices loads the server and signature
 * trust from the configuration's trust texts and installs its web hosts. Each accessor then pairs
 * the configured addresses it needs with the shared server trust.
 */
#include "app/services.h"

#include "platform/text.h"
#include "app/package_check.h"

namespace app {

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
  options.maximumPackage = config.maximumPackage;
  options.serverTrust = serverTrust;
  // The init-capture copies signatureTrust into the validator, so the validator does not refer
  // back to this Services object.
  options.validator = [trust = signatureTrust](const std::wstring& path) {
    return trust::VerifyEmbeddedSignature(path, trust);
  };
  options.packageCheck = PackageCheckWhileDownloading(signatureTrust);
  return options;
}

Services MakeServices(ServiceConfig config) {
  Services services;
  // Trust texts and web hosts are read from config before it is moved into the result.
  services.serverTrust = net::ServerTrust::Load(config.serverRoots, config.pinnedIssuers);
  services.signatureTrust = trust::SignatureTrust{config.signingAnchors, config.distrusted, true};
  strings::SetWebHosts(config.web);
  services.config = std::move(config);
  return services;
}

}  // namespace app

// What the service configuration gives the runs, made once at start: the
// configuration itself and the trust objects loaded from its files, handed
// to each part as the options it needs.
#pragma once

#include <memory>

#include "app/service_config.h"
#include "auth/oauth_exchange.h"
#include "diag/report_upload.h"
#include "net/server_trust.h"
#include "setup/setup_manager.h"
#include "telemetry/telemetry_sender.h"
#include "trust/signature_verification.h"

namespace app {

struct Services {
  ServiceConfig config;
  std::shared_ptr<const net::ServerTrust> serverTrust;
  trust::SignatureTrust signatureTrust;

  telemetry::ClickCounter ClickCounter() const;
  auth::OAuthServer OAuthServer() const;
  diag::ReportServer ReportServer() const;
  // The engine's options for the configured servers and the package check.
  setup::SetupOptions SetupOptions() const;
};

// Loads the trust files of `config` and gives the string table its web hosts.
Services MakeServices(ServiceConfig config);

}  // namespace app

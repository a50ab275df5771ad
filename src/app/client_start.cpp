/*
 * Starts the installed client and prepares its registry values. RunClientStart reads the setup
 * tag. When no token was given, no config.xml exists under local app data and the tag holds a key,
 * it exchanges the key for a token and stores the exchange state. If that yields a token, it
 * starts the client once with -settoken and -exit and waits for it. It then clears
 * ParentBrowserPath, sets DiskStartAfterSetup, copies the tag fields into product values and
 * starts the client again without waiting. StartClient finds the client through SyncManPath and
 * builds its arguments with ClientArguments.
 */
#include "app/client_start.h"

#include "app/run_steps.h"
#include "diag_core/setup_log.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/path.h"
#include "platform/text.h"
#include "sys/product.h"
#include "sys/registry.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace app {
namespace {

bool ClientConfigExists() {
  const std::wstring local = platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData);
  // Without a local app data folder there is no config path to test, so the client counts as
  // unconfigured.
  if (local.empty()) return false;
  const std::wstring path =
      platform::JoinPath({local, sys::kCompanyFolderName, sys::kProductFolderName, L"config.xml"});
  return platform::PathExists(platform::ToUtf8(path));
}

// Stores a tag field in the user's product key, or deletes the value when
// the field is empty.
void StoreTagValue(const wchar_t* name, const std::string& value) {
  if (value.empty()) {
    sys::DeleteProductValue(name);
  } else {
    sys::SetProductString(name, platform::FromUtf8(value));
  }
}

}  // namespace

std::wstring ClientArguments(const ClientStartRequest& r) {
  std::wstring args;
  if (!r.token.empty()) args += L" -settoken " + platform::QuoteAlways(r.token);
  if (r.exit) args += L" -exit";
  if (r.afterSetup) args += L" -aftersetup";
  if (r.authorize) args += L" -authorize";
  return args;
}

int StartClient(const ClientStartRequest& request) {
  std::wstring path;
  // The machine value is tried before the user's, so a machine-wide client path takes precedence.
  if (!sys::GetStringValue(sys::GetProductKeyPath(), L"SyncManPath", path, sys::HKLM) &&
      !sys::GetStringValue(sys::GetProductKeyPath(), L"SyncManPath", path, sys::HKCU)) {
    return 1;
  }
  // ShowWizard is written before the start so that the client can read it when it begins.
  if (request.licenceAccepted) sys::SetProductString(L"ShowWizard", L"licenced");
  return steps::StartClientProcess(path, ClientArguments(request), request.wait);
}

int RunClientStart(const CommandLineOptions& options, const Services& services) {
  const setup::SetupTag tag = steps::ReadSetupTag();

  if (options.token.empty() && !ClientConfigExists() && !tag.key.empty()) {
    telemetry::CountEvent(telemetry::activity::kExchangeAttempted);
    std::uint32_t state = 0;
    const std::wstring token = steps::ExchangeKeyForToken(tag.key, state, services);
    // ALState is written whether or not a token came back, so the exchange outcome is recorded
    // either way.
    sys::SetDwordValue(sys::GetProductKeyPath(), L"ALState", state, sys::HKCU);
    if (!token.empty()) {
      telemetry::CountEvent(telemetry::activity::kExchangeToken);
      StartClient({token, options.nolicence, /*exit=*/true, /*authorize=*/false, /*wait=*/true, false});
    } else {
      telemetry::CountEvent(telemetry::activity::kExchangeNoToken);
    }
  }

  sys::DeleteProductValue(L"ParentBrowserPath");
  sys::SetDwordValue(sys::GetProductKeyPath(), L"DiskStartAfterSetup", 1, sys::HKCU);
  StoreTagValue(L"SetupID", tag.nxuid);
  StoreTagValue(L"SetupDDate", tag.date);
  StoreTagValue(L"SetupSrc", tag.src);

  return StartClient({options.token, options.nolicence, /*exit=*/false, options.authorize, /*wait=*/false,
                      /*afterSetup=*/true});
}

}  // namespace app

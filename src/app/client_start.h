// Starting the installed client: the client restart with its arguments and
// the client-start run ("startdisk").
#pragma once

#include <string>

#include "app/options.h"
#include "app/services.h"

namespace app {

struct ClientStartRequest {
  std::wstring token;
  bool licenceAccepted = false;
  bool exit = false;
  bool authorize = false;
  bool wait = false;
  bool afterSetup = false;
};

// The client's arguments: ` -settoken "<token>"`, ` -exit`, ` -aftersetup`,
// ` -authorize`, each only when it applies, in that order.
std::wstring ClientArguments(const ClientStartRequest& request);

// Starts the client named by "SyncManPath" (machine value first). Returns 1
// without starting anything when there is no such value, else the result
// of the start. Throws launch::LauncherException when the start fails.
int StartClient(const ClientStartRequest& request);

// The "startdisk" run: the token exchange for the tag's key when needed,
// the client's registry values, then the client start.
int RunClientStart(const CommandLineOptions& options, const Services& services);

}  // namespace app

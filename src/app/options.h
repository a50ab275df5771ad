// The option table of the program: what each command-line option sets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/command_line_parser.h"
#include "setup/setup_params.h"

namespace app {

struct CommandLineOptions {
  bool permachine = false;
  bool nodesktop = false;
  bool nowizardfocus = false;
  bool norestart = false;
  bool silent = false;
  bool launchdisk = false;
  bool install = false;
  bool uninstall = false;
  bool hidewizard = false;
  bool startDisk = false;
  bool retranslate = false;
  bool silentinauditmode = false;
  bool delayautostart = false;
  bool hidewizardcomplete = false;
  bool nosendtelemetry = false;
  bool uselocalinstaller = false;
  bool upgrade = false;
  bool authorize = false;
  bool upgradeFromDisk1 = false;
  bool nolicence = false;

  std::uint32_t userProcessId = 0;  // 0 without "userpid"
  std::wstring rootFolder;
  std::wstring token;
  std::optional<std::wstring> dstr;  // present when "dstr" was given
  std::optional<std::wstring> iid;   // present when "iid" was given
};

// Uploads the error report with the given archive name; true when sent.
using SendReportFunction = std::function<bool(const std::wstring& zipName)>;

// Registers every option of the table on the parser, storing into
// `options`. "sendreport" sets the report mode, calls `sendReport` and ends
// the run with 0 when the report was sent, else 1.
void RegisterOptions(CommandLineParser& parser, CommandLineOptions& options, SendReportFunction sendReport);

// 0 show, 1 hidewizard, 2 hidewizardcomplete (which wins).
std::int32_t WizardHideMode(const CommandLineOptions& options);

// The installer flag word of the options (see setup::InstallerFlag).
std::uint8_t InstallerFlags(const CommandLineOptions& options);

// SetupParams for the engine, with the given installation id.
setup::SetupParams MakeSetupParams(const CommandLineOptions& options, const std::wstring& installationId);

}  // namespace app

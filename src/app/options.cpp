/*
 * Turns the command line into CommandLineOptions and then into the engine's setup parameters.
 * RegisterOptions binds each flag name to a bool field and each value option to a handler that
 * stores or acts on its values. WizardHideMode, InstallerFlags and MakeSetupParams only read the
 * filled options, so they give meaningful results only after the parser has run.
 */
#include "app/options.h"

#include <cwctype>
#include <limits>

#include "diag_core/report_mode.h"
#include "platform/process.h"
#include "setup/installer_switches.h"

namespace app {
namespace {

// An unsigned decimal number read as wcstoul reads it: leading blanks, an
// optional "+", digits up to the first other character; 0 when there are
// none, the largest value on overflow.
std::uint32_t ParseUnsigned(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  // Only one "+" is skipped; a "-" ends the reading before any digit, so "-5" gives 0.
  if (i < text.size() && text[i] == L'+') ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    // Checked after every digit, so the 64-bit value stays below ten times the 32-bit maximum plus
    // ten and cannot wrap: "99999999999" returns 4294967295 as soon as the tenth digit passes the
    // limit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

// An option given without a value reads as an empty string instead of failing.
std::wstring FirstValue(const std::vector<std::wstring>& values) { return values.empty() ? L"" : values[0]; }

// A handler that stores the option's values and lets the run go on.
CommandLineParser::ValueHandler Setter(std::function<void(const std::vector<std::wstring>&)> store) {
  return [store = std::move(store)](const std::vector<std::wstring>& values, bool&, bool& handled) {
    store(values);
    // Clearing `handled` tells the walk that this option did not finish the run, so later value
    // options still run and a repeated option overwrites the earlier one; `stop` is left as the
    // parser passed it.
    handled = false;
    return 0;
  };
}

}  // namespace

void RegisterOptions(CommandLineParser& parser, CommandLineOptions& o, SendReportFunction sendReport) {
  const std::pair<const wchar_t*, bool*> flags[] = {
      {L"permachine", &o.permachine},
      {L"nodesktop", &o.nodesktop},
      {L"nowizardfocus", &o.nowizardfocus},
      {L"norestart", &o.norestart},
      {L"silent", &o.silent},
      {L"launchdisk", &o.launchdisk},
      {L"install", &o.install},
      {L"uninstall", &o.uninstall},
      {L"hidewizard", &o.hidewizard},
      {L"startDisk", &o.startDisk},
      {L"retranslate", &o.retranslate},
      {L"silentinauditmode", &o.silentinauditmode},
      {L"delayautostart", &o.delayautostart},
      {L"hidewizardcomplete", &o.hidewizardcomplete},
      {L"nosendtelemetry", &o.nosendtelemetry},
      {L"uselocalinstaller", &o.uselocalinstaller},
      {L"upgrade", &o.upgrade},
      {L"authorize", &o.authorize},
      {L"upgradeFromDisk1", &o.upgradeFromDisk1},
      // The engine passes "-nolicence" when it restarts this program after
      // setup; without the flag that restart would fail as unknown.
      {L"nolicence", &o.nolicence},
  };
  // Each pointer is dereferenced here, so the parser holds references into `o`, which must outlive
  // every use of the parser.
  for (const auto& [name, flag] : flags) parser.RegisterFlag(name, *flag);

  // Sets `stop` and leaves `handled` as passed; the tests show a walk that ends here as handled
  // with this result, so options after "sendreport" are not run. An empty sendReport function
  // counts as a failed send and gives 1.
  parser.RegisterValueOption(L"sendreport", [sendReport = std::move(sendReport)](
                                                const std::vector<std::wstring>& values, bool& stop, bool&) {
    diag::SetReportMode(true);
    stop = true;
    return sendReport && sendReport(FirstValue(values)) ? 0 : 1;
  });
  parser.RegisterValueOption(L"userpid", Setter([&o](const std::vector<std::wstring>& values) {
                               const std::uint32_t pid = ParseUnsigned(FirstValue(values));
                               // A missing, zero or unreadable pid falls back to this process's
                               // own id; "12abc" stops at the letter and gives 12.
                               o.userProcessId = pid != 0 ? pid : static_cast<std::uint32_t>(platform::CurrentProcessId());
                               // The root folder is the second value, so a later "userpid" without
                               // one clears a folder an earlier one set.
                               o.rootFolder = values.size() > 1 ? values[1] : L"";
                             }));
  parser.RegisterValueOption(L"settoken", Setter([&o](const auto& values) { o.token = FirstValue(values); }));
  parser.RegisterValueOption(L"dstr", Setter([&o](const auto& values) { o.dstr = FirstValue(values); }));
  parser.RegisterValueOption(L"iid", Setter([&o](const auto& values) { o.iid = FirstValue(values); }));
}

std::int32_t WizardHideMode(const CommandLineOptions& o) {
  // hidewizardcomplete is tested first, so with both flags the mode is 2.
  if (o.hidewizardcomplete) return 2;
  return o.hidewizard ? 1 : 0;
}

std::uint8_t InstallerFlags(const CommandLineOptions& o) {
  // Each flag sets its own bit; the switch text built from the word keeps a fixed order however
  // the options were ordered on the line.
  std::uint8_t flags = 0;
  if (o.permachine) flags |= setup::kInstallerPerMachine;
  if (o.nodesktop) flags |= setup::kInstallerNoDesktop;
  if (o.nowizardfocus) flags |= setup::kInstallerNoWizardFocus;
  if (o.norestart) flags |= setup::kInstallerNoRestart;
  if (o.silentinauditmode) flags |= setup::kInstallerSilentInAuditMode;
  if (o.delayautostart) flags |= setup::kInstallerDelayAutostart;
  return flags;
}

setup::SetupParams MakeSetupParams(const CommandLineOptions& o, const std::wstring& installationId) {
  setup::SetupParams params;
  params.userProcessId = o.userProcessId;
  params.rootFolder = o.rootFolder;
  params.launchDisk = o.launchdisk;
  params.token = o.token;
  params.installerSwitches = setup::BuildInstallerSwitches(InstallerFlags(o));
  // The "nolicence" flag is what marks the licence as accepted.
  params.licenceAccepted = o.nolicence;
  params.wizardHideMode = WizardHideMode(o);
  params.delayAutostart = o.delayautostart;
  params.useLocalInstaller = o.uselocalinstaller;
  params.upgrade = o.upgrade;
  params.upgradeFromFirstGeneration = o.upgradeFromDisk1;
  params.installationId = installationId;
  return params;
}

}  // namespace app

#include "setup/installer_launch.h"

#include "platform/format.h"
#include "telemetry/activity_store.h"
#include "ui/setup_events.h"

namespace setup {

std::wstring InstallerArguments(const SetupParams& params, bool silent) {
  std::wstring folder = params.rootFolder;
  std::size_t trailing = 0;
  while (trailing < folder.size() && folder[folder.size() - 1 - trailing] == L'\\') ++trailing;
  folder.append(trailing, L'\\');
  std::wstring args = L"-install " + std::to_wstring(params.userProcessId) + L" \"" + folder + L"\" -disablestartprogram";
  if (silent) args += L" -silent";
  if (params.upgrade) args += L" -upgrade";
  return args + params.installerSwitches;
}

std::wstring PartnerArguments(std::uint32_t selection, std::int32_t offerMode, const std::wstring& language) {
  std::wstring partner = L"disk-browser";
  if (language == L"tr") partner = L"disk-browser-tr";
  if (language == L"uk") partner = L"disk-browser-ua";
  if (offerMode & ui::PartnerModeConfigured) partner += (offerMode & ui::PartnerModeBrowserManager) ? L"-b" : L"-a";
  auto yn = [selection](std::uint32_t bit) { return (selection & bit) ? L"y" : L"n"; };
  return platform::Format(
      L"--partner %s --distr /passive /msicl \"NXBROWSER=%s ILIGHT=1 NXHOMEPAGE=%s NXQSEARCH=%s NXBM=%s\"", partner,
      yn(8), yn(1), yn(2), yn(16));
}

void RecordPartnerSummary(std::uint32_t selection, std::int32_t offerMode) {
  if (!(offerMode & ui::PartnerModeConfigured)) return;
  const bool manager = (offerMode & ui::PartnerModeBrowserManager) != 0;
  const std::uint32_t full = manager ? 27 : 11;
  const std::uint32_t taken = selection & full;
  if (taken == full) telemetry::CountEvent(manager ? 28650 : 28653);
  if (taken == 0) telemetry::CountEvent(manager ? 28651 : 28654);
}

std::wstring ClientStartArguments(const SetupParams& params, bool silent) {
  const bool retranslate = (silent && !params.launchDisk) || params.delayAutostart;
  std::wstring args = retranslate ? L"-retranslate" : L"-startdisk";
  args += L" -settoken \"" + params.token + L"\"";
  if (params.licenceAccepted) args += L" -nolicence";
  if (params.wizardHideMode == 1) args += L" -hidewizard";
  if (params.wizardHideMode == 2) args += L" -hidewizardcomplete";
  if (!retranslate) args += L" -nosendtelemetry";
  return args;
}

std::int32_t DurationActivity(std::int64_t startMs, std::int64_t endMs) {
  if (endMs < startMs) return 28377;
  const double x = static_cast<double>(endMs - startMs) / 1000.0;
  static constexpr struct {
    double upTo;
    std::int32_t activity;
  } kClasses[] = {{1, 28414},   {10, 28409},  {20, 28410},  {30, 28411},   {40, 28412},   {50, 28413},
                  {60, 28370},  {120, 28371}, {240, 28372}, {480, 28373},  {960, 28374},  {1920, 28375}};
  for (const auto& c : kClasses) {
    if (x <= c.upTo) return c.activity;
  }
  return 28376;
}

}  // namespace setup

/*
 * Composes the command lines for the installer, the partner installer and this program's restart
 * from SetupParams and flag words. It also maps a partner selection and a download's duration to
 * telemetry activities. Each function only builds strings or counts events, and none of them
 * starts a process.
 */
#include "setup/installer_launch.h"

#include "platform/command_line.h"
#include "platform/format.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "setup/setup_events.h"

namespace setup {

namespace activity = telemetry::activity;

std::wstring InstallerArguments(const SetupParams& params, bool silent) {
  // Trailing backslashes are doubled so that the closing quote stays one,
  // and quotes inside are escaped: the folder arrives as one argument.
  std::wstring args = L"-install " + std::to_wstring(params.userProcessId) + L" " +
                      platform::QuoteAlways(params.rootFolder) + L" -disablestartprogram";
  if (silent) args += L" -silent";
  if (params.upgrade) args += L" -upgrade";
  // installerSwitches is appended as it is, with no blank added, so each switch in it needs its
  // own leading blank.
  return args + params.installerSwitches;
}

std::wstring PartnerArguments(std::uint32_t selection, std::int32_t offerMode, const std::wstring& language) {
  std::wstring partner = L"disk-browser";
  if (language == L"tr") partner = L"disk-browser-tr";
  if (language == L"uk") partner = L"disk-browser-ua";
  if (offerMode & setup::PartnerModeConfigured) partner += (offerMode & setup::PartnerModeBrowserManager) ? L"-b" : L"-a";
  // Example: selection 9, an offer mode configured without the manager and language "en" give
  // partner disk-browser-a with NXBROWSER=y NXHOMEPAGE=y NXQSEARCH=n NXBM=n.
  auto yn = [selection](std::uint32_t bit) { return (selection & bit) ? L"y" : L"n"; };
  return platform::Format(
      L"--partner %s --distr /passive /msicl \"NXBROWSER=%s ILIGHT=1 NXHOMEPAGE=%s NXQSEARCH=%s NXBM=%s\"", partner,
      yn(8), yn(1), yn(2), yn(16));
}

void RecordPartnerSummary(std::uint32_t selection, std::int32_t offerMode) {
  if (!(offerMode & setup::PartnerModeConfigured)) return;
  const bool manager = (offerMode & setup::PartnerModeBrowserManager) != 0;
  const std::uint32_t full = manager ? 27 : 11;
  // Only the bits of full count. With full 11, a selection of 9 is neither all nor none and
  // records nothing, while 15 records all taken.
  const std::uint32_t taken = selection & full;
  if (taken == full) telemetry::CountEvent(manager ? activity::kAllTakenWithManager : activity::kAllTakenWithoutManager);
  if (taken == 0) telemetry::CountEvent(manager ? activity::kNoneTakenWithManager : activity::kNoneTakenWithoutManager);
}

std::wstring ClientStartArguments(const SetupParams& params, bool silent) {
  // Silent runs that need not launch the disk, and delayed autostarts, restart with -retranslate
  // and keep telemetry. The rest use -startdisk with -nosendtelemetry.
  const bool retranslate = (silent && !params.launchDisk) || params.delayAutostart;
  std::wstring args = retranslate ? L"-retranslate" : L"-startdisk";
  args += L" -settoken " + platform::QuoteAlways(params.token);
  if (params.licenceAccepted) args += L" -nolicence";
  if (params.wizardHideMode == 1) args += L" -hidewizard";
  if (params.wizardHideMode == 2) args += L" -hidewizardcomplete";
  if (!retranslate) args += L" -nosendtelemetry";
  return args;
}

std::int32_t DurationActivity(std::int64_t startMs, std::int64_t endMs) {
  if (endMs < startMs) return activity::kDownloadClockWrapped;
  const double x = static_cast<double>(endMs - startMs) / 1000.0;
  static constexpr struct {
    double upTo;
    std::int32_t activity;
  } kClasses[] = {{1, activity::kDownloadUpTo1s},    {10, activity::kDownloadUpTo10s},
                  {20, activity::kDownloadUpTo20s},  {30, activity::kDownloadUpTo30s},
                  {40, activity::kDownloadUpTo40s},  {50, activity::kDownloadUpTo50s},
                  {60, activity::kDownloadUpTo60s},  {120, activity::kDownloadUpTo2m},
                  {240, activity::kDownloadUpTo4m},  {480, activity::kDownloadUpTo8m},
                  {960, activity::kDownloadUpTo16m}, {1920, activity::kDownloadUpTo32m}};
  for (const auto& c : kClasses) {
    // Bounds are inclusive: 10000 ms gives 10 s and kDownloadUpTo10s, 45500 ms passes 40 and lands
    // in kDownloadUpTo50s, and anything over 1920 s is kDownloadLonger.
    if (x <= c.upTo) return c.activity;
  }
  return activity::kDownloadLonger;
}

}  // namespace setup

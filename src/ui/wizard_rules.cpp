/*
 * Functions that turn the engine's state or error, a close request and the partner mode into the
 * wizard's decisions, returned as string ids, enums and flags; only DefaultRootFolder reads
 * outside state, the registry and the profile folder.
 */
#include "ui/wizard_rules.h"

#include "platform/known_folders.h"
#include "platform/path.h"
#include "sys/registry.h"
#include "telemetry/activity_codes.h"

namespace ui {

namespace activity = telemetry::activity;

int HeadingText(SetupState state) {
  switch (state) {
    case ISetupEvents::Downloading: return 1050;
    case ISetupEvents::Extracting: return 1200;
    case ISetupEvents::Installing: return 1100;
    default: return 0;
  }
}

bool CloseButtonEnabled(SetupState state) { return state != ISetupEvents::Installing; }

CloseStep CloseStepFor(bool closing, int questionsOpen, SetupState state, bool engineRuns) {
  // Extracting is refused here like Installing, although the close button stays enabled while
  // extracting.
  if (closing || questionsOpen > 0 || state == ISetupEvents::Installing || state == ISetupEvents::Extracting) {
    return CloseStep::Ignore;
  }
  // The engine waits (it must not start the installer) while the user decides.
  return engineRuns && state == ISetupEvents::Downloading ? CloseStep::AskFirst : CloseStep::CloseNow;
}

bool CloseAfterQuestion(bool closing, SetupState state, platform::MessageResult answer) {
  // A failure or the end of the run that came meanwhile closed the wizard
  // its own way, whatever the answer was.
  if (closing || state == ISetupEvents::Installing || state == ISetupEvents::Extracting) return false;
  // Any other answer, No included, keeps the wizard open.
  return answer == platform::MessageResult::Yes;
}

ErrorReaction ReactionTo(SetupError error) {
  using platform::MessageIcon;
  switch (error) {
    case ISetupEvents::DownloadFailed:
      return {activity::kDownloadFailedShown, 0, 1060, 1120, MessageIcon::Warning};
    case ISetupEvents::ExtractFailed:
      return {0, 0, 1210, 1120, MessageIcon::Error};
    case ISetupEvents::LaunchFailed:
      // Launch errors return no text or caption: the report question takes the message's place.
      return {activity::kLauncherFailed, 2};
    case ISetupEvents::LaunchNeedsSecondaryLogon:
      return {activity::kLauncherSecondaryLogon, 3};
    default:
      return {0, 0, 1120, 1140, MessageIcon::Error};
  }
}

std::vector<Offer> OffersFor(int mode) {
  // Offers 1000 and 1001 always come first; PartnerModeBrowser only switches the label of 1000.
  std::vector<Offer> offers{{1000, (mode & PartnerModeBrowser) ? 1530 : 1021, 1}, {1001, 1155, 2}};
  if (mode & PartnerModeBrowserManager) offers.push_back({1002, 1534, 1});
  return offers;
}

int LicenceText(int mode) { return (mode & PartnerModeBrowserManager) ? 1533 : 1532; }

int HintText(bool anyChecked) { return anyChecked ? 1535 : 1536; }

std::uint32_t PartnerChoice(bool offer1000, bool offer1001, bool offer1002) {
  std::uint32_t choice = 0;
  // The values occupy separate bits, so each set of boxes gives a distinct choice and all three
  // sum to 27.
  if (offer1001) choice += 3;
  if (offer1000) choice += 8;
  if (offer1002) choice += 16;
  return choice;
}

std::wstring DefaultRootFolder() {
  std::wstring folder;
  // An empty stored value counts as none.
  if (sys::GetStringValue(sys::GetProductKeyPath(), L"RootFodler", folder, sys::HKCU) && !folder.empty()) {
    return folder;
  }
  const std::wstring profile = platform::GetKnownFolderPath(platform::KnownFolder::Profile);
  // An empty profile path is replaced by a single separator before the folder name is appended.
  return platform::WithTrailingSeparator(profile.empty() ? std::wstring(1, platform::PathSeparator()) : profile) +
         L"NebrixDisk2";
}

bool NeedsLightPlate(int red, int green, int blue) {
  // Weighted sum of the channels against 127.5: mid grey 128,128,128 gives 128, so no plate;
  // 100,100,100 gives 100, so a plate; pure blue 0,0,128 gives about 9.2, a plate.
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue < 0.5 * 255;
}

}  // namespace ui

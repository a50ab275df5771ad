// The parameters of one setup run, built from the command line and copied
// whole into the setup engine.
#pragma once

#include <cstdint>
#include <string>

namespace setup {

struct SetupParams {
  std::uint32_t userProcessId = 0;  // 0: no desktop user process known
  std::wstring rootFolder;          // passed to the installer; the wizard fills it when empty
  bool launchDisk = false;
  std::wstring token;
  std::wstring installerSwitches;   // " -permachine -nodesktop ..."
  bool licenceAccepted = false;     // "nolicence"
  std::int32_t wizardHideMode = -1; // 0 show, 1 hidewizard, 2 hidewizardcomplete
  bool delayAutostart = false;
  bool useLocalInstaller = false;
  bool upgrade = false;
  bool upgradeFromFirstGeneration = false;
  std::wstring installationId;
};

}  // namespace setup

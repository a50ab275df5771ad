// The installer's flag word and the switches it turns into.
#pragma once

#include <cstdint>
#include <string>

namespace setup {

enum InstallerFlag : std::uint8_t {
  kInstallerNoDesktop = 1,
  kInstallerPerMachine = 2,
  kInstallerNoRestart = 4,
  kInstallerNoWizardFocus = 8,
  kInstallerSilentInAuditMode = 16,
  kInstallerDelayAutostart = 32,
};

// One switch per set bit, always in the order -permachine, -nodesktop,
// -nowizardfocus, -norestart, -silentinauditmode, -delayautostart, each
// with a leading blank.
std::wstring BuildInstallerSwitches(std::uint8_t flags);

}  // namespace setup

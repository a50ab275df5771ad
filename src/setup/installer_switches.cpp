/*
 * Turns the installer flag bits into switch text, in the table's fixed order rather than in bit
 * order.
 */
#include "setup/installer_switches.h"

namespace setup {

std::wstring BuildInstallerSwitches(std::uint8_t flags) {
  static constexpr struct {
    std::uint8_t bit;
    const wchar_t* text;
  } kSwitches[] = {
      {kInstallerPerMachine, L" -permachine"},         {kInstallerNoDesktop, L" -nodesktop"},
      {kInstallerNoWizardFocus, L" -nowizardfocus"},   {kInstallerNoRestart, L" -norestart"},
      {kInstallerSilentInAuditMode, L" -silentinauditmode"}, {kInstallerDelayAutostart, L" -delayautostart"},
  };
  std::wstring switches;
  for (const auto& s : kSwitches) {
    // Unknown bits are ignored, and flags of 0 give an empty string.
    if (flags & s.bit) switches += s.text;
  }
  return switches;
}

}  // namespace setup

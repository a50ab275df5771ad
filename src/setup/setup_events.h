// What the setup engine reports while it works: the observer interface
// between the engine's worker thread and its owner (the wizard, or a test).
#pragma once

#include <cstdint>

namespace setup {

// A set of bit flags: how the partner products are offered.
enum PartnerProductMode : std::int32_t {
  PartnerModeConfigured = 1,      // decided from the setup configuration
  PartnerModeBrowser = 2,         // the browser is offered (else Vorarudu)
  PartnerModeBrowserManager = 4,  // the browser manager is offered too
};

class ISetupEvents {
 public:
  enum SetupState : std::int32_t {
    Idle = 0,
    Downloading = 1,
    Extracting = 2,
    Installing = 3,
    InstallerStarted = 4,
    Finished = 5,
  };

  enum SetupError : std::int32_t {
    DownloadFailed = 0,
    ExtractFailed = 1,
    LaunchFailed = 2,
    LaunchNeedsSecondaryLogon = 3,
    UnexpectedError = 4,
  };

  virtual ~ISetupEvents() = default;

  // Called on the engine's worker thread.
  virtual void OnStateChanged(SetupState state) = 0;
  // 0..65535, or -1 when the progress is unknown.
  virtual void OnProgress(std::int32_t position) = 0;
  virtual void OnError(SetupError error) = 0;
  virtual void OnPartnerProducts(PartnerProductMode mode) = 0;
};

}  // namespace setup

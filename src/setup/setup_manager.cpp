/*
 * Runs the setup engine on its worker thread. The constructor prepares a private folder for this
 * run, and Run calls RunSteps inside a catch-all and then always calls TidyUp. RunSteps fetches
 * and parses the configuration, decides the offers and experiment groups, then downloads and
 * launches the installer, hands on the partner choice and starts the client. Cancel and
 * SetPartnerSelection run on the owner's thread and share cancelled_, selection_ and clients_ with
 * the worker under lock_, while selectionEvent_ wakes the partner wait. LaunchInstaller depends on
 * DownloadInstaller having left the accepted package in package_ or localPackage_.
 */
#include "setup/setup_manager.h"

#include "diag_core/setup_log.h"
#include "launch/launcher.h"
#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "setup/download_file.h"
#include "setup/installer_launch.h"
#include "setup/partner_offer.h"
#include "setup/server_paths.h"
#include "strings/localized_strings.h"
#include "sys/environment_probes.h"
#include "sys/product.h"
#include "sys/registry.h"
#include "sys/test_mode.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace setup {
namespace {

namespace activity = telemetry::activity;

// The name is fixed, so the package folders of every run sit under one shared folder inside the
// base folder.
constexpr wchar_t kInstallerFolderName[] = L"{3FE0EF39-1462-4094-9A42-43B4EE3C383B}";

bool FileExists(const std::wstring& path) { return platform::IsRegularFile(platform::ToUtf8(path)); }

SetupOptions WithDefaults(SetupOptions options, platform::Env& env) {
  if (!options.makeLauncher) {
    // The lambda holds a reference to the env given to the constructor, so that env must outlive
    // every call of makeLauncher.
    options.makeLauncher = [&env](std::uint32_t userProcessId) { return launch::MakeLauncher(userProcessId, env); };
  }
  return options;
}

}  // namespace

SetupManager::SetupManager(setup::ISetupEvents* sink, SetupParams params, bool silent, SetupOptions options,
                           platform::Env& env)
    : sink_(sink),
      params_(std::move(params)),
      silent_(silent),
      options_(WithDefaults(std::move(options), env)),
      env_(env) {
  // The package waits for its start in a folder nobody else can change,
  // so that nobody can swap it (or plant a library beside it) between its
  // check and its start.
  std::wstring root = options_.installerFolder;
  // With a given installerFolder, root and base are the same folder; otherwise root is the
  // program-data folder and base is the company and product folder below it.
  std::wstring base = root;
  if (base.empty()) {
    root = platform::GetKnownFolderPath(platform::KnownFolder::ProgramData);
    base = platform::JoinPath({root, sys::kCompanyFolderName, sys::kProductFolderName});
  }
  installerFolder_ = platform::WithTrailingSeparator(platform::JoinPath(base, kInstallerFolderName));
  // A relative base (for instance an empty known-folder path) leaves runFolder_ null and
  // installerPath_ empty, so downloads fail on their empty target and TidyUp does nothing.
  if (!platform::IsAbsolutePath(base)) return;
  if (!platform::MakePrivateFolder(root, installerFolder_)) {
    diag::Log(L"The installer folder \"%s\" is refused: it cannot be made, is a link, or belongs to another "
              L"user (%u).",
              installerFolder_, platform::GetLastError());
    return;
  }
  // Each run downloads into a folder of its own, so that runs started
  // together never share (or delete) each other's package.
  runFolder_ = std::make_unique<RunFolder>(installerFolder_);
  // installerPath_ is set only when runFolder_ exists, which TidyUp relies on when it calls
  // runFolder_->Remove().
  if (!runFolder_->path().empty()) installerPath_ = runFolder_->path() + InstallerBaseName() + L".exe";
}

SetupManager::~SetupManager() {
  // A manager whose run never started leaves no empty folder behind.
  if (runFolder_) runFolder_->Remove();
}

std::wstring SetupManager::LocalInstallerPath() const {
  return sys::GetApplicationPaths().directory + InstallerBaseName() + L".exe";
}

std::wstring SetupManager::Language() const {
  return options_.language.empty() ? strings::CurrentLanguage() : options_.language;
}

void SetupManager::Cancel() {
  selectionEvent_.Set();
  std::lock_guard<std::mutex> guard(lock_);
  cancelled_ = true;
  // Closing under the lock keeps Download from adding a client meanwhile, and it aborts a transfer
  // the worker is reading.
  for (auto& [server, client] : clients_) client->CloseRequest();  // aborts the transfer at once
}

void SetupManager::SetPartnerSelection(std::uint32_t selection) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    selection_ = selection;
  }
  selectionEvent_.Set();
}

bool SetupManager::IsCancelled() {
  std::lock_guard<std::mutex> guard(lock_);
  return cancelled_;
}

// Each exception, of any type, becomes an UnexpectedError event rather than escaping the thread.
std::uint32_t SetupManager::Run() {
  bool launched = false;
  try {
    RunSteps(launched);
  } catch (const std::exception& e) {
    diag::Log(L"SetupManager: %S", e.what());
    if (sink_) sink_->OnError(setup::ISetupEvents::UnexpectedError);
  } catch (...) {
    diag::Log(L"SetupManager: Unknown error");
    if (sink_) sink_->OnError(setup::ISetupEvents::UnexpectedError);
  }
  TidyUp();  // whatever happened, the package does not stay behind
  return launched ? 0 : 1;
}

void SetupManager::RunSteps(bool& launched) {
  if (sink_) sink_->OnProgress(-1);
  // One value governs both the offer decision and the partner step, so the wizard never gets a
  // partner offer that was not decided.
  const bool offersAllowed = Language() != L"en" && !params_.upgradeFromFirstGeneration;

  // The process id keeps two runs from sharing the file.
  const std::wstring tempFolder = platform::GetTempDirectory();
  // For a temp folder "C:\Temp\" and process 1234, the name is
  // "C:\Temp\NebrixDiskSetup-1234.config".
  const std::wstring configFile =
      tempFolder + L"NebrixDiskSetup-" + std::to_wstring(platform::CurrentProcessId()) + L".config";
  // A failed download or parse leaves configurationLoaded_ false, and the run still goes on to the
  // installer; the temporary file is removed only after a successful download.
  if (!tempFolder.empty() && DownloadConfiguration(configFile)) {
    if (auto parsed = ParseConfigurationFile(platform::ToUtf8(configFile))) {
      configuration_ = std::move(*parsed);
      configurationLoaded_ = true;
    }
    platform::RemoveFile(platform::ToUtf8(configFile));
  } else if (sys::IsTestMode()) {
    diag::Log(L"Failed to download config file");
  }
  DecideOffersAndExperiments(offersAllowed);
  if (IsCancelled()) return;

  // Partner products and the client start only after the installer returned exit code 0.
  if (DownloadInstaller() && LaunchInstaller()) {
    launched = true;
    telemetry::CountEvent(activity::kInstallerLaunched);
    HandlePartnerProducts(offersAllowed);
    try {
      StartClient();
    } catch (const std::exception& e) {
      // The installer ran: a client that could not be started is no reason
      // to leave the wizard open.
      diag::Log(L"SetupManager: %S", e.what());
    }
    if (sink_) sink_->OnStateChanged(setup::ISetupEvents::Finished);
  }
}

void SetupManager::DecideOffersAndExperiments(bool offersAllowed) {
  if (offersAllowed) {
    if (configurationLoaded_) {
      // offerMode_ starts as PartnerModeBrowser and is passed in as the mode to start from; the
      // random source is the env's, so tests can fix it.
      offerMode_ = DecidePartnerOffer(configuration_, offerMode_, [this] { return env_.Random32(); });
      if (offerMode_ & setup::PartnerModeConfigured) {
        const bool manager = (offerMode_ & setup::PartnerModeBrowserManager) != 0;
        sys::SetProductString(L"ExperimentX", manager ? L"experiment2-show-browser-manager"
                                                      : L"experiment2-hide-browser-manager");
        telemetry::CountEvent(activity::kOfferEvaluated);
        telemetry::CountEvent(manager ? activity::kManagerGroupShow : activity::kManagerGroupHide);
      }
    } else {
      telemetry::CountEvent(activity::kOfferNoConfiguration);
    }
  }
  // This group is drawn whether or not offers are allowed: a draw of 1234 gives 1234 % 100 = 34,
  // below 50, so group 1, while 1275 gives 75, so group 2.
  if (configurationLoaded_ && ReadIntegerKey(configuration_, "ExpQ1") == 1) {
    const std::uint32_t draw = env_.Random32();
    sys::SetDwordValue(sys::GetProductKeyPath(), L"ExpQ1Group", draw % 100 < 50 ? 1 : 2, sys::HKCU);
  }
}

bool SetupManager::LaunchInstaller() {
  // A close question may hold the engine here; a Yes to it cancels first.
  if (!WaitGateAndCheck()) return false;
  platform::File image;
  std::wstring path = params_.useLocalInstaller ? LocalInstallerPath() : installerPath_;
  // When no package or local installer is held, this succeeds with image left invalid.
  if (!ReleasePackage(image)) {
    diag::Log(L"The package \"%s\" changed after its check; it is not started.", path);
    if (sink_) sink_->OnError(setup::ISetupEvents::DownloadFailed);
    return false;
  }
  telemetry::CountEvent(activity::kInstallerLaunchBegins);
  if (sink_) {
    sink_->OnStateChanged(setup::ISetupEvents::Installing);
    sink_->OnProgress(-1);
  }
  // The downloaded package starts from the descriptor that was checked.
  const auto launcher = options_.makeLauncher(params_.userProcessId);
  const std::wstring args = InstallerArguments(params_, silent_);
  // An invalid image means the package was not held open, so the installer is started by its path
  // instead.
  const std::int32_t exitCode = image.valid() ? launcher->StartImage(image, path, args, launch::kLaunchWait)
                                              : launcher->Start(path, args, launch::kLaunchWait);
  if (exitCode == 0) return true;
  diag::Log(L"LaunchInstaller() failed with error code: %d", exitCode);
  if (sink_) {
    // Exit code 2 is the only one reported as needing a secondary logon; any other non-zero code
    // is LaunchFailed.
    sink_->OnError(exitCode == 2 ? setup::ISetupEvents::LaunchNeedsSecondaryLogon : setup::ISetupEvents::LaunchFailed);
  }
  return false;
}

void SetupManager::HandlePartnerProducts(bool offersAllowed) {
  // Without a sink nobody could answer, so the engine must not reach the wait below.
  if (!sink_ || IsCancelled()) return;
  sink_->OnStateChanged(setup::ISetupEvents::InstallerStarted);
  if (!offersAllowed) return;
  sink_->OnPartnerProducts(static_cast<setup::PartnerProductMode>(offerMode_));
  // Woken by SetPartnerSelection, or by Cancel, which leaves selection_ unchanged.
  selectionEvent_.Wait();
  std::uint32_t selection = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    selection = selection_;
  }
  if (sys::IsTestMode()) diag::Log(L"User selection of partner product: %d", selection);
  if (selection != 0 && !IsCancelled()) {
    // Each set bit is counted once, in this order: a selection of 5 counts kPartnerSelectionBit4,
    // then kPartnerHomePage.
    static constexpr std::pair<std::uint32_t, std::int32_t> kChoices[] = {{4, activity::kPartnerSelectionBit4},
                                                                          {1, activity::kPartnerHomePage},
                                                                          {2, activity::kPartnerSearch},
                                                                          {8, activity::kPartnerBrowser},
                                                                          {16, activity::kPartnerBrowserManager}};
    for (const auto& [bit, activity] : kChoices) {
      if (selection & bit) telemetry::CountEvent(activity);
    }
    std::wstring partner;
    // The machine-wide value is preferred; the user's value is read only when the machine-wide one
    // is missing.
    if (!sys::GetStringValue(sys::GetProductKeyPath(), L"BarDownloaderPath", partner, sys::HKLM)) {
      sys::GetStringValue(sys::GetProductKeyPath(), L"BarDownloaderPath", partner, sys::HKCU);
    }
    // The partner program starts only when its file exists and PartnerArguments gives something to
    // pass.
    if (!partner.empty() && FileExists(partner)) {
      const std::wstring args = PartnerArguments(selection, offerMode_, Language());
      if (!args.empty()) launch::StartProcess(partner, args, env_);
    }
  }
  // The summary is recorded for every selection, including none or a cancelled one, once the offer
  // was shown.
  RecordPartnerSummary(selection, offerMode_);
  if (selection == 0) telemetry::CountEvent(activity::kPartnerNothingSelected);
}

void SetupManager::StartClient() {
  // Restarts this program as the user of userProcessId and waits for it.
  options_.makeLauncher(params_.userProcessId)->StartSelfAsUser(ClientStartArguments(params_, silent_),
                                                                 launch::kLaunchWait);
}

void SetupManager::TidyUp() {
  // The held file and its check are let go first, so that the package is no longer held open when
  // it is removed.
  package_.reset();
  packageCheck_.reset();
  if (installerPath_.empty()) return;
  if (FileExists(installerPath_)) platform::RemoveFile(platform::ToUtf8(installerPath_));
  runFolder_->Remove();
  // The shared folder goes only when no other run still uses it.
  RunFolder::RemoveSharedIfUnused(installerFolder_);
}

}  // namespace setup

#include "setup/setup_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "diag/setup_log.h"
#include "launch/launcher.h"
#include "platform/known_folders.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "setup/installer_launch.h"
#include "strings/localized_strings.h"
#include "sys/environment_probes.h"
#include "sys/product.h"
#include "sys/registry.h"
#include "sys/service_config.h"
#include "telemetry/activity_store.h"
#include "trust/signature_verification.h"

namespace setup {
namespace {

constexpr wchar_t kInstallerFolderName[] = L"{3FE0EF39-1462-4094-9A42-43B4EE3C383B}";

// Creates the folder for the package: private (0700) and our own, so that
// nobody can swap the package between its check and its start.
bool MakePrivateFolder(const std::wstring& folder) {
  const std::string path = platform::ToUtf8(folder);
  if (!platform::CreateDirectories(folder, 0700)) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(platform::ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SetupEnvironment SetupEnvironment::Default() {
  const sys::ServiceConfig& config = sys::CurrentServiceConfig();
  SetupEnvironment environment;
  environment.testServer = config.distTest;
  environment.productionServer = config.distProduction;
  environment.validator = trust::VerifyEmbeddedSignature;
  environment.random = SecureRandom;
  environment.makeLauncher = launch::MakeLauncher;
  return environment;
}

SetupManager::SetupManager(ui::ISetupEvents* sink, SetupParams params, bool silent, SetupEnvironment environment)
    : sink_(sink), params_(std::move(params)), silent_(silent), environment_(std::move(environment)) {
  std::wstring base = environment_.installerFolder;
  if (base.empty()) {
    base = platform::GetKnownFolderPath(platform::KnownFolder::ProgramData) + L"/" + sys::kCompanyFolderName + L"/" +
           sys::kProductFolderName;
  }
  installerFolder_ = base + L"/" + kInstallerFolderName + L"/";
  if (!base.empty() && base[0] == L'/' && MakePrivateFolder(installerFolder_)) {
    installerPath_ = installerFolder_ + InstallerBaseName() + L".exe";
  }
}

SetupManager::~SetupManager() {
  if (outputFd_ >= 0) ::close(outputFd_);
}

void SetupManager::Cancel() {
  selectionEvent_.Set();
  std::lock_guard<std::mutex> guard(lock_);
  cancelled_ = true;
  if (client_) client_->CloseRequest();  // aborts the transfer at once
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

std::uint32_t SetupManager::Run() {
  bool launched = false;
  try {
    RunSteps(launched);
  } catch (const std::exception& e) {
    diag::Log(L"SetupManager: %S", e.what());
    if (sink_) sink_->OnError(ui::ISetupEvents::UnexpectedError);
  } catch (...) {
    diag::Log(L"SetupManager: Unknown error");
    if (sink_) sink_->OnError(ui::ISetupEvents::UnexpectedError);
  }
  return launched ? 0 : 1;
}

std::uint32_t SetupManager::RunSteps(bool& launched) {
  if (sink_) sink_->OnProgress(-1);
  const std::wstring language = environment_.language.empty() ? strings::CurrentLanguage() : environment_.language;
  const bool offersAllowed = language != L"en" && !params_.upgradeFromFirstGeneration;

  const std::wstring configFile = platform::GetTempDirectory() + L"NebrixDiskSetup.config";
  if (!platform::GetTempDirectory().empty() && DownloadConfiguration(configFile)) {
    if (auto parsed = ParseConfigurationFile(platform::ToUtf8(configFile))) {
      configuration_ = std::move(*parsed);
      configurationLoaded_ = true;
    }
    ::unlink(platform::ToUtf8(configFile).c_str());
  } else if (IsTestMode()) {
    diag::Log(L"Failed to download config file");
  }
  DecideOffersAndExperiments(offersAllowed);
  if (IsCancelled()) return 1;

  if (DownloadInstaller() && LaunchInstaller()) {
    launched = true;
    telemetry::CountEvent(28365);
    HandlePartnerProducts(offersAllowed);
    StartClient();
    if (sink_) sink_->OnStateChanged(ui::ISetupEvents::Finished);
  }
  TidyUp();
  return launched ? 0 : 1;
}

void SetupManager::DecideOffersAndExperiments(bool offersAllowed) {
  if (offersAllowed) {
    if (configurationLoaded_) {
      offerMode_ = DecidePartnerOffer(configuration_, offerMode_, environment_.random);
      if (offerMode_ & ui::PartnerModeConfigured) {
        const bool manager = (offerMode_ & ui::PartnerModeBrowserManager) != 0;
        sys::SetProductString(L"ExperimentX", manager ? L"experiment2-show-browser-manager"
                                                      : L"experiment2-hide-browser-manager");
        telemetry::CountEvent(28646);
        telemetry::CountEvent(manager ? 28649 : 28652);
      }
    } else {
      telemetry::CountEvent(28647);
    }
  }
  if (configurationLoaded_ && ReadIntegerKey(configuration_, "ExpQ1") == 1) {
    const std::uint32_t draw = environment_.random();
    sys::SetDwordValue(sys::GetProductKeyPath(), L"ExpQ1Group", draw % 100 < 50 ? 1 : 2, sys::HKCU);
  }
}

bool SetupManager::LaunchInstaller() {
  pauseGate_.Wait();
  telemetry::CountEvent(28364);
  if (sink_) {
    sink_->OnStateChanged(ui::ISetupEvents::Installing);
    sink_->OnProgress(-1);
  }
  std::wstring path = installerPath_;
  if (params_.useLocalInstaller) path = sys::GetApplicationPaths().directory + InstallerBaseName() + L".exe";
  const std::int32_t exitCode =
      environment_.makeLauncher(params_.userProcessId)->Start(path, InstallerArguments(params_, silent_), launch::kLaunchWait);
  if (exitCode == 0) return true;
  diag::Log(L"LaunchInstaller() failed with error code: %d", exitCode);
  if (sink_) {
    sink_->OnError(exitCode == 2 ? ui::ISetupEvents::LaunchNeedsSecondaryLogon : ui::ISetupEvents::LaunchFailed);
  }
  return false;
}

void SetupManager::HandlePartnerProducts(bool offersAllowed) {
  if (!sink_ || IsCancelled()) return;
  sink_->OnStateChanged(ui::ISetupEvents::InstallerStarted);
  if (!offersAllowed) return;
  sink_->OnPartnerProducts(static_cast<ui::PartnerProductMode>(offerMode_));
  selectionEvent_.Wait();
  std::uint32_t selection = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    selection = selection_;
  }
  if (IsTestMode()) diag::Log(L"User selection of partner product: %d", selection);
  if (selection != 0 && !IsCancelled()) {
    static constexpr std::pair<std::uint32_t, std::int32_t> kChoices[] = {
        {4, 28263}, {1, 28264}, {2, 28265}, {8, 28535}, {16, 28648}};
    for (const auto& [bit, activity] : kChoices) {
      if (selection & bit) telemetry::CountEvent(activity);
    }
    std::wstring partner;
    if (!sys::GetStringValue(sys::GetProductKeyPath(), L"BarDownloaderPath", partner, sys::HKLM)) {
      sys::GetStringValue(sys::GetProductKeyPath(), L"BarDownloaderPath", partner, sys::HKCU);
    }
    if (!partner.empty() && FileExists(partner)) {
      const std::wstring language = environment_.language.empty() ? strings::CurrentLanguage() : environment_.language;
      const std::wstring args = PartnerArguments(selection, offerMode_, language);
      if (!args.empty()) launch::StartProcess(partner, args);
    }
  }
  RecordPartnerSummary(selection, offerMode_);
  if (selection == 0) telemetry::CountEvent(28359);
}

void SetupManager::StartClient() {
  environment_.makeLauncher(params_.userProcessId)->StartSelfAsUser(ClientStartArguments(params_, silent_),
                                                                     launch::kLaunchWait);
}

void SetupManager::TidyUp() {
  if (!installerPath_.empty() && FileExists(installerPath_)) {
    ::unlink(platform::ToUtf8(installerPath_).c_str());
    ::rmdir(platform::ToUtf8(installerFolder_).c_str());
  }
}

}  // namespace setup

// The setup engine: on its worker thread it fetches the setup configuration,
// decides the partner offer and the experiment groups, downloads and checks
// the installer, starts it, hands the partner choice on, and restarts this
// program as the desktop user to start the client.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "launch/launcher.h"
#include "net/server_trust.h"
#include "net/win_http_client.h"
#include "platform/env.h"
#include "setup/configuration_file.h"
#include "setup/package_check.h"
#include "setup/run_folder.h"
#include "setup/setup_params.h"
#include "sys/threads.h"
#include "setup/setup_events.h"

namespace setup {

class DownloadFile;

// What the engine is given: where to download from and what to trust, how
// to check the package and how to start processes.
struct SetupOptions {
  std::wstring testServer;        // base URLs ending in "/"
  std::wstring productionServer;
  std::shared_ptr<const net::ServerTrust> serverTrust;
  std::function<bool(const std::wstring& path)> validator;  // package signature check of a finished file
  // The same check made while a package downloads; when set, it replaces
  // `validator` for downloaded packages (the local installer is a file).
  PackageCheckFactory packageCheck;
  std::function<std::shared_ptr<launch::ILauncher>(std::uint32_t userProcessId)> makeLauncher;
  std::wstring installerFolder;   // empty: the shared program-data folder
  std::wstring language;          // empty: the interface language
  // A package that grows past this (however many answers bring it) fails
  // its attempt and is removed.
  std::uint64_t maximumPackage = 2048ull << 20;
};

class SetupManager : public sys::Thread, public net::WinHttpClient::IResponceReader {
 public:
  // `sink` may be null (silent run); it is not owned and must outlive the
  // run, as must `env` (random numbers and the clock come from it).
  SetupManager(setup::ISetupEvents* sink, SetupParams params, bool silent, SetupOptions options,
               platform::Env& env = platform::DefaultEnv());
  ~SetupManager() override;

  // Thread-safe operations for the owner (the wizard's thread).
  void Cancel();  // also wakes a wait for the partner selection
  void SetPartnerSelection(std::uint32_t selection);
  void Pause() { pauseGate_.Reset(); }
  void Resume() { pauseGate_.Set(); }
  bool IsCancelled();

  const std::wstring& installerPath() const { return installerPath_; }

 protected:
  std::uint32_t Run() override;  // 0 when the installer was started, else 1
  void OnData(const std::uint8_t* data, std::size_t length) override;

 private:
  struct DownloadRequest {
    std::wstring server;
    std::wstring path;
    std::wstring target;
    bool quick = false;
    std::wstring headers;
    std::function<bool(const std::wstring&)> validator;
    PackageCheckFactory packageCheck;  // preferred to `validator` when set
    std::uint64_t maximumBody = net::TransferLimits().maximumBody;  // of the whole file, resumed or not
    // The file is the package that will start: it is held, guarded against
    // other programs, from its creation until then.
    bool keepOthersOut = false;
  };

  // How one attempt ended.
  enum class Attempt {
    NoAnswer,     // the request failed, or the status was neither 200 nor 206
    BodyFailed,   // the body broke off (or another range came back)
    Transferred,  // the file holds what the server announced: validate it
  };

  void RunSteps(bool& launched);
  bool Download(const DownloadRequest& request);
  Attempt DownloadAttempt(const DownloadRequest& request, DownloadFile& file);
  bool StartCheck(const DownloadRequest& request, DownloadFile& file);
  Attempt TooLarge(const DownloadRequest& request, DownloadFile& file);
  // The verdict about what a package file holds now, read through our own
  // file, once nobody else holds it open: another program opened it, so the
  // bytes seen as they came may not be what it holds.
  bool CheckAgainFromFile(IPackageCheck& check, DownloadFile& file, const std::wstring& path);
  // Lets go of the held package just before it starts; false when another
  // program opened it since its check and it no longer verifies.
  // The checked package, to start it from; false when it changed (or may
  // have) after its check. `image` stays invalid for a local installer.
  bool ReleasePackage(platform::File& image);
  bool CheckLocalInstaller(const std::wstring& path);
  bool DownloadFromServers(DownloadRequest request);
  bool DownloadConfiguration(const std::wstring& file);
  bool DownloadInstaller();
  bool LaunchInstaller();
  void DecideOffersAndExperiments(bool offersAllowed);
  void HandlePartnerProducts(bool offersAllowed);
  void StartClient();
  void TidyUp();
  bool WaitGateAndCheck();  // false when cancelled
  std::wstring Language() const;
  std::wstring LocalInstallerPath() const;

  setup::ISetupEvents* const sink_;
  const SetupParams params_;
  const bool silent_;
  const SetupOptions options_;
  platform::Env& env_;

  std::mutex lock_;  // guards cancelled_, selection_, clients_ and client_ (for Cancel)
  bool cancelled_ = false;
  std::uint32_t selection_ = 0;
  // One client per server for the whole run, so that the package comes over
  // the connection the configuration came over (no second handshake).
  std::map<std::wstring, std::unique_ptr<net::WinHttpClient>> clients_;
  net::WinHttpClient* client_ = nullptr;  // the one in use

  std::wstring installerFolder_;  // the shared folder of the package folders
  std::unique_ptr<RunFolder> runFolder_;  // this run's own folder inside it, locked while the run lives
  std::wstring installerPath_;    // empty when the folders could not be made
  DownloadFile* output_ = nullptr;  // the file a body is being read into
  std::unique_ptr<IPackageCheck> check_;  // fed what the file holds, when the request checks a stream
  std::unique_ptr<DownloadFile> package_;          // the accepted package, until it starts
  platform::File localPackage_;                    // the accepted local installer, held the same way
  std::unique_ptr<IPackageCheck> packageCheck_;    // the check that accepted it
  std::int32_t lastProgress_ = -1;
  std::uint64_t contentLength_ = 0;
  bool progressOff_ = false;
  sys::Event pauseGate_{true};
  sys::Event selectionEvent_{false};
  SetupConfiguration configuration_;
  bool configurationLoaded_ = false;
  std::int32_t offerMode_ = setup::PartnerModeBrowser;
};

}  // namespace setup

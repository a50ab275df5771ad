// Measures the engine's installer download: throughput and peak memory.
//
//   bench_download URL
//
// URL is the production server's base URL (ending in "/"); the service
// configuration (NEBRIX_SERVICE_CONFIG) supplies the trusted roots. Prints
// the size, the seconds, the throughput and the peak resident memory; the
// signature check is timed separately.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "launch/launcher.h"
#include "platform/text.h"
#include "setup/setup_manager.h"
#include "app/services.h"
#include "trust/signature_verification.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts nothing: the benchmark is about the download.
class NoLauncher : public launch::ILauncher {
 public:
  std::uint32_t UserProcessId() const override { return 0; }
  std::int32_t StartAsUser(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartElevated(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t Start(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartSelfAsUser(const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartSelfElevated(const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartSelfElevatedAgain(const std::wstring&, std::uint32_t) override { return 0; }
};

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_download URL\n");
    return 2;
  }
  const app::Services services = app::MakeServices(app::LoadServiceConfig());
  const std::string folder = std::filesystem::temp_directory_path() / "nebrix-bench-download";
  setup::SetupOptions environment = services.SetupOptions();
  environment.testServer = L"https://127.0.0.1:9/";
  environment.productionServer = platform::FromUtf8(argv[1]);
  Clock::time_point downloaded;
  double checkSeconds = 0;
  std::uintmax_t size = 0;
  bool verified = false;
  environment.validator = [&](const std::wstring& path) {
    downloaded = Clock::now();
    size = std::filesystem::file_size(platform::ToUtf8(path));
    verified = trust::VerifyEmbeddedSignature(path, services.signatureTrust);
    checkSeconds = std::chrono::duration<double>(Clock::now() - downloaded).count();
    return verified;
  };
  environment.makeLauncher = [](std::uint32_t) { return std::make_shared<NoLauncher>(); };
  environment.installerFolder = platform::FromUtf8(folder);
  environment.language = L"en";

  const long before = PeakResidentKiB();
  setup::SetupManager manager(nullptr, {}, true, environment);
  const Clock::time_point started = Clock::now();
  manager.Start();
  const auto result = manager.Wait();
  const double seconds = std::chrono::duration<double>(downloaded - started).count();
  std::printf("engine download: %ju bytes in %.2f s = %.1f MiB/s; signature check %.2f s (%s); result %u\n", size,
              seconds, size / seconds / 1048576.0, checkSeconds, verified ? "verified" : "REJECTED",
              result.value_or(99));
  std::printf("peak resident memory: %ld KiB (%ld KiB before the run)\n", PeakResidentKiB(), before);
  std::filesystem::remove_all(folder);
  return result == 0u ? 0 : 1;
}

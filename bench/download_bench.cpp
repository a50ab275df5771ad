// Measures the engine's installer download: throughput and peak memory.
//
//   bench_download URL
//
// URL is the production server's base URL (ending in "/"); the service
// configuration (NEBRIX_SERVICE_CONFIG) supplies the trusted roots. Prints
// the size, the seconds, the throughput and the peak resident memory; the
// signature check is timed separately.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "launch/launcher.h"
#include "platform/path.h"
#include "platform/text.h"
#include "setup/setup_manager.h"
#include "app/services.h"
#include "peak_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts nothing: the benchmark is about the download.
class NoLauncher : public launch::ILauncher {
 public:
  // Reports process id 0, and every start method returns 0 without starting anything, so the
  // engine's launch steps finish at once after the download.
  std::uint32_t UserProcessId() const override { return 0; }
  std::int32_t StartAsUser(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartElevated(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t Start(const std::wstring&, const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartImage(const platform::File&, const std::wstring&, const std::wstring&, std::uint32_t) override {
    return 0;
  }
  std::int32_t StartSelfAsUser(const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartSelfElevated(const std::wstring&, std::uint32_t) override { return 0; }
  std::int32_t StartSelfElevatedAgain(const std::wstring&, std::uint32_t) override { return 0; }
};

// Accepts every package: Update discards the bytes, and Finish and CheckFile return true for any
// file. It is used only when BENCH_NO_CHECK is set.
class Unchecked : public setup::IPackageCheck {
 public:
  void Update(const std::uint8_t*, std::size_t) override {}
  bool Finish(const std::wstring&, const platform::File&) override { return true; }
  bool CheckFile(const std::wstring&, const platform::File&) override { return true; }
};

// The program's streamed check, timed: the first package byte and the end
// of the verdict.
class TimedCheck : public setup::IPackageCheck {
 public:
  // Shared by reference between TimedCheck and main. firstByte stays the default time_point until
  // the first Update, verdict is set by Finish or CheckFile, and bytes is the sum of all Update
  // lengths.
  struct Times {
    Clock::time_point firstByte{}, verdict{};
    std::uint64_t bytes = 0;
    bool accepted = false;
  };
  // Only a reference to times is kept, so the Times object must outlive the check; main keeps it
  // on its own stack for the whole run.
  TimedCheck(std::unique_ptr<setup::IPackageCheck> inner, Times& times) : inner_(std::move(inner)), times_(times) {}
  void Update(const std::uint8_t* data, std::size_t length) override {
    // A default time_point means no byte has arrived yet, so only the first Update of an attempt
    // stamps firstByte.
    if (times_.firstByte == Clock::time_point{}) times_.firstByte = Clock::now();
    times_.bytes += length;
    inner_->Update(data, length);
  }
  bool Finish(const std::wstring& path, const platform::File& file) override {
    // The inner check's verdict is stamped after it returns, so the verdict time includes the
    // signature check's own cost.
    return Timed(inner_->Finish(path, file));
  }
  bool CheckFile(const std::wstring& path, const platform::File& file) override {
    return Timed(inner_->CheckFile(path, file));
  }

 private:
  // Records the verdict and the moment it was reached, then passes the verdict back unchanged.
  bool Timed(bool accepted) {
    times_.accepted = accepted;
    times_.verdict = Clock::now();
    return accepted;
  }

  std::unique_ptr<setup::IPackageCheck> inner_;
  Times& times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_download URL\n");
    return 2;
  }
  const app::Services services = app::MakeServices(app::LoadServiceConfig());
  const std::string folder = platform::ToUtf8((std::filesystem::temp_directory_path() / "nebrix-bench-download").wstring());
  setup::SetupOptions environment = services.SetupOptions();
  // The test server is replaced by a loopback address, and the production server comes from the
  // command-line argument.
  environment.testServer = L"https://127.0.0.1:9/";
  environment.productionServer = platform::FromUtf8(argv[1]);
  TimedCheck::Times times;
  // BENCH_NO_CHECK=1: the download alone, every package accepted unchecked.
  const bool unchecked = std::getenv("BENCH_NO_CHECK") != nullptr;
  // Wraps the configured factory. Each attempt resets the shared times and gets a fresh
  // TimedCheck. The configured inner check is built only when BENCH_NO_CHECK is absent.
  environment.packageCheck = [inner = environment.packageCheck, &times,
                              unchecked]() -> std::unique_ptr<setup::IPackageCheck> {
    times = TimedCheck::Times{};  // an attempt starts afresh
    return std::make_unique<TimedCheck>(unchecked ? std::make_unique<Unchecked>() : inner(), times);
  };
  environment.makeLauncher = [](std::uint32_t) { return std::make_shared<NoLauncher>(); };
  environment.installerFolder = platform::WithTrailingSeparator(platform::FromUtf8(folder));
  environment.language = L"en";

  // The reading taken before the run lets the report show how much of the peak the download itself
  // added.
  const long before = PeakResidentKiB();
  std::optional<std::uint32_t> result;
  double total = 0, firstByte = 0, transfer = 0;
  {
    // The manager lives only in this block, so it is destroyed, and lets go of the installer
    // folder, before the folder is removed below.
    setup::SetupManager manager(nullptr, {}, true, environment);
    const Clock::time_point started = Clock::now();
    manager.Start();
    result = manager.Wait();
    total = std::chrono::duration<double>(times.verdict - started).count();
    firstByte = std::chrono::duration<double>(times.firstByte - started).count();
    transfer = std::chrono::duration<double>(times.verdict - times.firstByte).count();
  }  // the engine lets go of its folder
  // Throughput is bytes / total / 1048576. For example, 104857600 bytes with a total of 4.00 s
  // gives 25.0 MiB/s. If Wait returned no value, the result is printed as 99.
  std::printf("engine download+verify: %ju bytes in %.2f s = %.1f MiB/s (%s); before the first package byte %.3f s; "
              "first byte to verdict %.2f s; result %u\n",
              static_cast<std::uintmax_t>(times.bytes), total, times.bytes / total / 1048576.0,
              times.accepted ? "verified" : "REJECTED", firstByte, transfer, result.value_or(99));
  // The second reading is the process peak so far, so it covers the run as well.
  std::printf("peak resident memory: %ld KiB (%ld KiB before the run)\n", PeakResidentKiB(), before);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing, so the exit code still reflects
  // the download.
  std::filesystem::remove_all(std::filesystem::path(platform::FromUtf8(folder)), ignored);
  // Exit 0 only when Wait returned exactly 0; no value, or any other value, gives 1.
  return result == 0u ? 0 : 1;
}

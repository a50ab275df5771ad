// A launcher for engine tests: starts real processes, but records this
// program's own restart instead of running the test binary again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "launch/launcher.h"

namespace testing_support {

// Only the three StartSelf calls are intercepted: each appends its argument string to the shared
// list and reports 0. Every other start, including the as-user and elevated variants, goes through
// a real launcher. Shared ownership keeps the list readable by the test after the recorder is
// gone.
class RestartRecorder : public launch::ILauncher {
 public:
  explicit RestartRecorder(std::shared_ptr<std::vector<std::wstring>> restarts) : restarts_(std::move(restarts)) {}
  // Reports 0 as the user process id, whatever session the tests run in.
  std::uint32_t UserProcessId() const override { return 0; }
  std::int32_t StartAsUser(const std::wstring& p, const std::wstring& a, std::uint32_t f) override { return Start(p, a, f); }
  std::int32_t StartElevated(const std::wstring& p, const std::wstring& a, std::uint32_t f) override { return Start(p, a, f); }
  std::int32_t Start(const std::wstring& p, const std::wstring& a, std::uint32_t f) override {
    return real_->Start(p, a, f);
  }
  std::int32_t StartImage(const platform::File& i, const std::wstring& p, const std::wstring& a,
                          std::uint32_t f) override {
    return real_->StartImage(i, p, a, f);
  }
  std::int32_t StartSelfAsUser(const std::wstring& a, std::uint32_t) override {
    // The flags are dropped; only the arguments are kept, in call order.
    restarts_->push_back(a);
    return 0;
  }
  std::int32_t StartSelfElevated(const std::wstring& a, std::uint32_t f) override { return StartSelfAsUser(a, f); }
  std::int32_t StartSelfElevatedAgain(const std::wstring& a, std::uint32_t f) override { return StartSelfAsUser(a, f); }

 private:
  std::shared_ptr<std::vector<std::wstring>> restarts_;
  // Created with flags 0 when the recorder is constructed. All starts that are not self-starts end
  // up here.
  std::shared_ptr<launch::ILauncher> real_ = launch::MakeLauncher(0);
};

}  // namespace testing_support

#include "app/telemetry_step.h"

#include <tuple>

#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "telemetry/activity_store.h"
#include "telemetry/telemetry_sender.h"

namespace app {

std::int32_t SystemActivity(const sys::WindowsVersion& v) {
  static constexpr struct {
    std::uint32_t major, minor, servicePack;
    std::int32_t activity;
  } kSystems[] = {
      {10, 0, 0, 28645}, {6, 3, 0, 28644}, {6, 2, 0, 28321}, {6, 1, 0, 28320}, {6, 0, 0, 28319}, {5, 2, 2, 28318},
      {5, 2, 1, 28317},  {5, 2, 0, 28316}, {5, 1, 3, 28315}, {5, 1, 2, 28314}, {5, 1, 1, 28313}, {5, 1, 0, 28312},
  };
  for (const auto& s : kSystems) {
    if (std::tie(v.major, v.minor, v.servicePack) >= std::tie(s.major, s.minor, s.servicePack)) return s.activity;
  }
  return 0;
}

void RecordClosingActivities() {
  const std::int32_t system = SystemActivity(sys::QueryWindowsVersion());
  if (system != 0) telemetry::CountEvent(system);

  for (std::uint32_t bit : sys::GetDotNetGenerations()) {
    std::int32_t k = 0;
    while ((1u << k) != bit) ++k;
    telemetry::CountEvent(28380 + k);
    if (system >= 28312 && system <= 28318) telemetry::CountEvent(28390 + k);
    if (system == 28321) telemetry::CountEvent(28400 + k);
  }

  telemetry::CountEvent(28806);
  telemetry::SetValue(L"exp-X", telemetry::HasEvent(28649) ? L"experiment2-show-browser-manager"
                                                            : L"experiment2-hide-browser-manager");
  std::wstring source;
  if (sys::GetStringValue(sys::GetProductKeyPath(), L"SetupSrc", source, sys::HKCU)) {
    telemetry::SetValue(L"src", source);
  }
}

void RunTelemetrySendStep() {
  RecordClosingActivities();
  telemetry::SendTelemetry();
}

}  // namespace app

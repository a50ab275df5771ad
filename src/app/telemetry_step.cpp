/*
 * Counts the closing telemetry events of a run and then sends them. The events are the system
 * version's activity and one event per .NET generation, with extra ones on the XP family and on
 * Windows 8. Then come the send step, an experiment value and, when stored, the setup source.
 */
#include "app/telemetry_step.h"

#include <tuple>

#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "telemetry/telemetry_sender.h"

namespace app {

namespace activity = telemetry::activity;

std::int32_t SystemActivity(const sys::WindowsVersion& v) {
  static constexpr struct {
    std::uint32_t major, minor, servicePack;
    std::int32_t activity;
  } kSystems[] = {
      {10, 0, 0, activity::kSystemTen},          {6, 3, 0, activity::kSystemEightOne},
      {6, 2, 0, activity::kSystemEight},         {6, 1, 0, activity::kSystemSeven},
      {6, 0, 0, activity::kSystemVista},         {5, 2, 2, activity::kSystemServer2003Sp2},
      {5, 2, 1, activity::kSystemServer2003Sp1}, {5, 2, 0, activity::kSystemServer2003},
      {5, 1, 3, activity::kSystemXpSp3},         {5, 1, 2, activity::kSystemXpSp2},
      {5, 1, 1, activity::kSystemXpSp1},         {5, 1, 0, activity::kSystemXp},
  };
  // The table runs from newest to oldest and the first entry the version is at or above wins,
  // comparing major, minor and service pack in that order: 6.1 SP1 matches the 6.1.0 entry, 6.4
  // the 6.3 entry, and 5.0 none, giving 0.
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
    telemetry::CountEvent(activity::kDotNetFirst + k);
    if (system >= activity::kSystemXp && system <= activity::kSystemServer2003Sp2) {
      telemetry::CountEvent(activity::kDotNetOnXpFirst + k);
    }
    if (system == activity::kSystemEight) telemetry::CountEvent(activity::kDotNetOnEightFirst + k);
  }

  telemetry::CountEvent(activity::kSendStep);
  // The value depends on whether the manager group event was counted earlier in the run.
  telemetry::SetValue(L"exp-X", telemetry::HasEvent(activity::kManagerGroupShow) ? L"experiment2-show-browser-manager"
                                                            : L"experiment2-hide-browser-manager");
  std::wstring source;
  if (sys::GetStringValue(sys::GetProductKeyPath(), L"SetupSrc", source, sys::HKCU)) {
    telemetry::SetValue(L"src", source);
  }
}

void RunTelemetrySendStep(const telemetry::ClickCounter& counter) {
  RecordClosingActivities();
  telemetry::SendTelemetry(counter);
}

}  // namespace app

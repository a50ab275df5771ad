#include "support/accessibility_bus.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace testing_support {
namespace {

using namespace std::chrono_literals;

constexpr char kBusConfiguration[] = "/usr/share/defaults/at-spi2/accessibility.conf";
constexpr char kRegistry[] = "/usr/libexec/at-spi2-registryd";

// A bus daemon of the test's own: the daemon and its address, or nothing.
std::unique_ptr<RunningProgram> StartBus(const std::vector<std::string>& arguments, std::string* address) {
  std::vector<std::string> all = arguments;
  all.insert(all.end(), {"--nofork", "--print-address"});
  auto bus = std::make_unique<RunningProgram>("/usr/bin/dbus-daemon", all);
  const std::optional<std::string> line = bus->ReadLine(10s);
  if (!line || line->empty()) return nullptr;
  *address = *line;
  return bus;
}

}  // namespace

AccessibilityBus::AccessibilityBus(TempEnv& env) {
  if (!std::filesystem::exists(kBusConfiguration)) return;
  std::string session, accessibility;
  session_ = StartBus({"--session"}, &session);
  if (!session_) return;
  env.Set("DBUS_SESSION_BUS_ADDRESS", session);
  env.Set("NO_AT_BRIDGE", std::nullopt);
  accessibility_ = StartBus({std::string("--config-file=") + kBusConfiguration}, &accessibility);
  if (!accessibility_) return;
  env.Set("AT_SPI_BUS_ADDRESS", accessibility);
  registry_ = std::make_unique<RunningProgram>(kRegistry, std::vector<std::string>{});
  // Until it has its name on the bus.
  for (int i = 0; i < 100; ++i) {
    if (RunProgram("/usr/bin/dbus-send", {"--bus=" + accessibility, "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                                          "string:org.a11y.atspi.Registry"})
            .exitCode == 0) {
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  registry_.reset();
}

AccessibilityBus::~AccessibilityBus() {
  registry_.reset();
  accessibility_.reset();
  session_.reset();
}

ProgramResult AccessibilityBus::Read(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{NEBRIX_ATSPI_READER};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram("/usr/bin/python3", command);
}

}  // namespace testing_support

// The build with test hooks (NEBRIX_TEST_HOOKS=ON).
#include "platform/env.h"
#include "platform/test_hooks.h"

namespace platform {

bool TestHooksEnabled() { return true; }

std::optional<std::string> TestHookValue(TestHook hook) {
  // The variable read is the one TestHookName gives, so the two functions always agree on the
  // name.
  return EnvironmentVariable(std::string(TestHookName(hook)).c_str());
}

// The names are string literals, so the returned views stay valid for the whole program.
std::string_view TestHookName(TestHook hook) {
  switch (hook) {
    case TestHook::ServiceConfig: return "NEBRIX_SERVICE_CONFIG";
    case TestHook::Dpi: return "NEBRIX_DPI";
    case TestHook::UiTrace: return "NEBRIX_UI_TRACE";
    case TestHook::Sysroot: return "NEBRIX_SYSROOT";
  }
  return {};
}

}  // namespace platform

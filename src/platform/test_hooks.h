// What tests may steer through the environment, in a build configured for
// tests only (the CMake option NEBRIX_TEST_HOOKS: on for development and
// scripts/test, off in scripts/release). A program built without them reads
// none of these variables and does not hold their names, so nothing that
// can set a user's environment can swap its servers, trust or windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TestHook {
  ServiceConfig,  // NEBRIX_SERVICE_CONFIG: another service configuration file
  Dpi,            // NEBRIX_DPI: the resolution the wizard lays itself out for
  UiTrace,        // NEBRIX_UI_TRACE: a file for a line per visible change of the wizard
  Sysroot,        // NEBRIX_SYSROOT (Linux): a folder that stands for "/" for machine-wide state
};

// Whether this build honours the hooks.
bool TestHooksEnabled();

// The hook's value from the environment; nothing when it is not set or the
// build has no test hooks.
std::optional<std::string> TestHookValue(TestHook hook);

// The variable's name, for messages; empty in a build without test hooks.
std::string_view TestHookName(TestHook hook);

}  // namespace platform

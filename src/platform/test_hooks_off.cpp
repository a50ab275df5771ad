// The build without test hooks (NEBRIX_TEST_HOOKS=OFF, the release): the
// environment steers nothing, and the variables' names are not in the program.
#include "platform/test_hooks.h"

namespace platform {

bool TestHooksEnabled() { return false; }

std::optional<std::string> TestHookValue(TestHook) { return std::nullopt; }

std::string_view TestHookName(TestHook) { return {}; }

}  // namespace platform

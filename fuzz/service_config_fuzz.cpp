// The service configuration file: a configuration is either accepted whole,
// with every server an https root, or refused with one error line.
#include "app/service_config.h"
#include "fuzz_input.h"

namespace {

bool HttpsRoot(const std::wstring& url) {
  return url.rfind(L"https://", 0) == 0 && url.size() > 8 && url.back() == L'/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const app::ServiceConfig config = app::ParseServiceConfig(fuzz::AsText(data, size), "fuzz.ini", "/nonexistent");
    if (!HttpsRoot(config.distTest) || !HttpsRoot(config.distProduction) || !HttpsRoot(config.logCollection)) {
      __builtin_trap();
    }
  } catch (const app::ServiceConfigError& e) {
    const std::string line = e.what();
    if (line.empty() || line.find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}

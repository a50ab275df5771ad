#include "app/package_check.h"

namespace app {

// Windows checks the finished file with its own verifier (WinVerifyTrust).
setup::PackageCheckFactory PackageCheckWhileDownloading(const trust::SignatureTrust&) { return {}; }

}  // namespace app

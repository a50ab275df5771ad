// How the package's signature may be checked while it downloads, where the
// system's verifier allows it.
#pragma once

#include "setup/package_check.h"
#include "trust/signature_verification.h"

namespace app {

// Linux: the signature checked from the bytes as they are written, with the
// verdict and log line of the check of the finished file. Windows: the
// finished file checked by the system's verifier through the engine's own
// handle.
setup::PackageCheckFactory PackageCheckWhileDownloading(const trust::SignatureTrust& trust);

}  // namespace app

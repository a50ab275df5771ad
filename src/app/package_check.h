// How the package's signature may be checked while it downloads, where the
// system's verifier allows it.
#pragma once

#include "setup/package_check.h"
#include "trust/signature_verification.h"

namespace app {

// Linux: the signature checked from the bytes as they are written, with the
// verdict and log line of the check of the finished file. Windows: empty
// (the finished file goes to the system's verifier).
setup::PackageCheckFactory PackageCheckWhileDownloading(const trust::SignatureTrust& trust);

}  // namespace app

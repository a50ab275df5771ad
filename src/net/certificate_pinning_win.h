// The check of the service's own servers on Windows: the server
// certificate's subject names "nebrix" and the certificate that issued it
// carries one of the pinned public keys. Runs when WinHTTP is about to send
// the request, so that a server that fails it receives none.
#pragma once

#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <string>
#include <vector>

namespace net {

// Checks the server certificate of `request`. Empty when it passes;
// otherwise the message that says why it was rejected.
std::wstring CheckServerCertificate(HINTERNET request, const std::vector<std::string>& pinnedKeys);

// The same check of a certificate at hand (its store holding the
// certificates the server sent).
std::wstring CheckServerCertificate(PCCERT_CONTEXT certificate, const std::vector<std::string>& pinnedKeys);

}  // namespace net

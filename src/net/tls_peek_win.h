// The certificate a TLS server presents, learnt from a handshake of our own
// that sends no request: under Wine, WinHTTP sends the request even when the
// sending-request callback closes it, so the pin check looks first.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace net {

// Connects to host:port, completes a TLS handshake (no validation: only the
// certificate is wanted), and returns the server's certificate, its store
// holding the certificates the server sent; null when that failed, with
// `error` the system's code. Every wait is bounded by `timeoutMs`.
PCCERT_CONTEXT PeekServerCertificate(const std::wstring& host, unsigned port, DWORD timeoutMs, DWORD& error);

}  // namespace net

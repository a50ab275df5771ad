// The certificate a TLS server presents, learnt from a handshake of our own
// that sends no request: under Wine, WinHTTP sends the request even when the
// sending-request callback closes it, so the pin check looks first.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <string>

namespace net {

// Connects to host:port, completes a TLS handshake (no validation: only the
// certificate is wanted), and returns the server's certificate, its store
// holding the certificates the server sent; null when that failed, with
// `error` a WinHTTP code (12007 unknown name, 12029 no connection, 12002
// the deadline passed, 12017 `cancel` was set, 12030 the connection broke,
// 12175 the handshake failed). The whole handshake ends by `deadline`, and
// at once when `cancel` is set.
PCCERT_CONTEXT PeekServerCertificate(const std::wstring& host, unsigned port,
                                     std::chrono::steady_clock::time_point deadline, HANDLE cancel, DWORD& error);

}  // namespace net

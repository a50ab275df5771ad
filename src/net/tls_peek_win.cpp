#include <winsock2.h>
#include <ws2tcpip.h>

#include "net/tls_peek_win.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <string>
#include <vector>

namespace net {
namespace {

constexpr std::size_t kMaximumHandshake = 256 * 1024;

void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

class Socket {
 public:
  ~Socket() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
  }
  // Connects to the first address of host:port that answers within the time.
  bool Connect(const std::wstring& host, unsigned port, DWORD timeoutMs, DWORD& error) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    if (::GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
      error = static_cast<DWORD>(::WSAGetLastError());
      return false;
    }
    error = WSAECONNREFUSED;
    for (ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
      s_ = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s_ == INVALID_SOCKET) continue;
      if (ConnectWithin(a, timeoutMs, error)) break;
      ::closesocket(s_);
      s_ = INVALID_SOCKET;
    }
    ::FreeAddrInfoW(found);
    if (s_ == INVALID_SOCKET) return false;
    const DWORD wait = timeoutMs;
    ::setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    ::setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    return true;
  }
  bool SendAll(const void* data, std::size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
      const int sent = ::send(s_, at, static_cast<int>(length), 0);
      if (sent <= 0) return false;
      at += sent;
      length -= static_cast<std::size_t>(sent);
    }
    return true;
  }
  // Appends what arrives; false at the end of the stream or an error.
  bool Receive(std::vector<char>& into) {
    char buffer[16384];
    const int got = ::recv(s_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    into.insert(into.end(), buffer, buffer + got);
    return true;
  }

 private:
  bool ConnectWithin(const ADDRINFOW* a, DWORD timeoutMs, DWORD& error) {
    u_long nonBlocking = 1;
    ::ioctlsocket(s_, FIONBIO, &nonBlocking);
    if (::connect(s_, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
      error = static_cast<DWORD>(::WSAGetLastError());
      return false;
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s_, &writable);
    FD_SET(s_, &failed);
    timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready <= 0 || FD_ISSET(s_, &failed)) {
      error = ready == 0 ? WSAETIMEDOUT : WSAECONNREFUSED;
      return false;
    }
    nonBlocking = 0;
    ::ioctlsocket(s_, FIONBIO, &nonBlocking);
    return true;
  }

  SOCKET s_ = INVALID_SOCKET;
};

struct Security {
  CredHandle credentials{};
  CtxtHandle context{};
  bool haveCredentials = false, haveContext = false;
  ~Security() {
    if (haveContext) ::DeleteSecurityContext(&context);
    if (haveCredentials) ::FreeCredentialsHandle(&credentials);
  }
};

// Sends the token the last step produced, and frees it.
bool SendToken(Socket& socket, SecBuffer& token) {
  bool sent = true;
  if (token.cbBuffer > 0 && token.pvBuffer != nullptr) sent = socket.SendAll(token.pvBuffer, token.cbBuffer);
  if (token.pvBuffer != nullptr) ::FreeContextBuffer(token.pvBuffer);
  token.pvBuffer = nullptr;
  token.cbBuffer = 0;
  return sent;
}

}  // namespace

PCCERT_CONTEXT PeekServerCertificate(const std::wstring& host, unsigned port, DWORD timeoutMs, DWORD& error) {
  StartWinsock();
  Socket socket;
  if (!socket.Connect(host, port, timeoutMs, error)) return nullptr;

  Security security;
  SCHANNEL_CRED credentials{};
  credentials.dwVersion = SCHANNEL_CRED_VERSION;
  credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  // Windows 7 has TLS 1.2 for clients switched off unless a program asks.
  credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  SECURITY_STATUS status = ::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                                       SECPKG_CRED_OUTBOUND, nullptr, &credentials, nullptr, nullptr,
                                                       &security.credentials, nullptr);
  if (status != SEC_E_OK) {
    error = static_cast<DWORD>(status);
    return nullptr;
  }
  security.haveCredentials = true;

  const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                       ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
  std::wstring target = host;
  std::vector<char> received;
  error = ERROR_CONNECTION_ABORTED;
  while (true) {
    SecBuffer in[2] = {{static_cast<unsigned long>(received.size()), SECBUFFER_TOKEN, received.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDescription{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDescription{SECBUFFER_VERSION, 1, out};
    unsigned long granted = 0;
    status = ::InitializeSecurityContextW(&security.credentials, security.haveContext ? &security.context : nullptr,
                                          target.data(), wanted, 0, 0,
                                          security.haveContext ? &inDescription : nullptr, 0, &security.context,
                                          &outDescription, &granted, nullptr);
    security.haveContext = true;
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      if (received.size() > kMaximumHandshake || !socket.Receive(received)) return nullptr;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      if (out[0].pvBuffer != nullptr) ::FreeContextBuffer(out[0].pvBuffer);
      error = static_cast<DWORD>(status);
      return nullptr;
    }
    if (!SendToken(socket, out[0])) return nullptr;
    // What the step left over belongs to the next one.
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer <= received.size()) {
      received.erase(received.begin(), received.end() - in[1].cbBuffer);
    } else {
      received.clear();
    }
    if (status == SEC_E_OK) break;
    if (received.empty() && !socket.Receive(received)) return nullptr;
  }

  PCCERT_CONTEXT certificate = nullptr;
  status = ::QueryContextAttributesW(&security.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
  if (status != SEC_E_OK || certificate == nullptr) {
    error = static_cast<DWORD>(status);
    return nullptr;
  }
  error = 0;
  return certificate;
}

}  // namespace net

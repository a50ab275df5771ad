#include <winsock2.h>
#include <ws2tcpip.h>

#include "net/tls_peek_win.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "net/tls_records.h"
#include "platform/error_codes.h"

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

using Clock = std::chrono::steady_clock;

// A connection whose every wait ends by the deadline, or at once when the
// cancel event is set.
class Socket {
 public:
  Socket(Clock::time_point deadline, HANDLE cancel) : deadline_(deadline), cancel_(cancel) {}
  ~Socket() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
  }
  // Connects to the first address of host:port that answers.
  bool Connect(const std::wstring& host, unsigned port, DWORD& error) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    if (::GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
      error = platform::kErrorHttpNameNotResolved;
      return false;
    }
    error = platform::kErrorHttpCannotConnect;
    for (ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
      s_ = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s_ == INVALID_SOCKET) continue;
      if (ConnectTo(a, error)) break;
      ::closesocket(s_);
      s_ = INVALID_SOCKET;
      if (error != platform::kErrorHttpCannotConnect) break;  // out of time, or cancelled
    }
    ::FreeAddrInfoW(found);
    return s_ != INVALID_SOCKET;
  }
  bool SendAll(const void* data, std::size_t length, DWORD& error) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
      const int sent = ::send(s_, at, static_cast<int>(length), 0);
      if (sent > 0) {
        at += sent;
        length -= static_cast<std::size_t>(sent);
        continue;
      }
      if (sent == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) {
        error = platform::kErrorHttpConnectionError;
        return false;
      }
      if (!Wait(Direction::Write, error)) return false;
    }
    return true;
  }
  // Appends what arrives; false at the end of the stream, an error, the
  // deadline or a cancel (`error` says which).
  bool Receive(std::vector<char>& into, DWORD& error) {
    char buffer[16384];
    while (true) {
      const int got = ::recv(s_, buffer, sizeof buffer, 0);
      if (got > 0) {
        into.insert(into.end(), buffer, buffer + got);
        return true;
      }
      if (got == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) {
        error = platform::kErrorHttpConnectionError;
        return false;
      }
      if (!Wait(Direction::Read, error)) return false;
    }
  }

 private:
  enum class Direction { Read, Write };

  bool ConnectTo(const ADDRINFOW* a, DWORD& error) {
    u_long nonBlocking = 1;
    ::ioctlsocket(s_, FIONBIO, &nonBlocking);
    if (::connect(s_, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
      error = platform::kErrorHttpCannotConnect;
      return false;
    }
    if (!Wait(Direction::Write, error)) return false;
    int problem = 0;
    int size = sizeof problem;
    ::getsockopt(s_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&problem), &size);
    if (problem != 0) error = platform::kErrorHttpCannotConnect;
    return problem == 0;
  }

  // Waits, a tenth of a second at a time, until the socket is ready; false
  // when the deadline passed (12002) or the cancel came (12017). A failed
  // connection counts as ready: the next call says what failed.
  bool Wait(Direction direction, DWORD& error) {
    while (true) {
      if (cancel_ != nullptr && ::WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0) {
        error = platform::kErrorHttpOperationCancelled;
        return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        error = platform::kErrorHttpTimeout;
        return false;
      }
      const long slice = static_cast<long>(std::min<long long>(left, 100));
      fd_set ready, failed;
      FD_ZERO(&ready);
      FD_ZERO(&failed);
      FD_SET(s_, &ready);
      FD_SET(s_, &failed);
      timeval wait{0, slice * 1000};
      const int count = ::select(0, direction == Direction::Read ? &ready : nullptr,
                                 direction == Direction::Write ? &ready : nullptr, &failed, &wait);
      if (count != 0) return true;
    }
  }

  const Clock::time_point deadline_;
  const HANDLE cancel_;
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
bool SendToken(Socket& socket, SecBuffer& token, DWORD& error) {
  bool sent = true;
  if (token.cbBuffer > 0 && token.pvBuffer != nullptr) sent = socket.SendAll(token.pvBuffer, token.cbBuffer, error);
  if (token.pvBuffer != nullptr) ::FreeContextBuffer(token.pvBuffer);
  token.pvBuffer = nullptr;
  token.cbBuffer = 0;
  return sent;
}

// Receives until the whole records at the front of `received` come to more
// than `beyond` bytes, and returns their length; 0 when the stream ended,
// broke, is no TLS or the wait ended (`error` says which).
std::size_t ReceiveRecords(Socket& socket, std::vector<char>& received, std::size_t beyond, DWORD& error) {
  while (true) {
    const TlsRecords records = ScanTlsRecords(std::string_view(received.data(), received.size()));
    if (records.status == TlsRecords::Complete && records.length > beyond) return records.length;
    if (records.status == TlsRecords::Malformed || received.size() > kMaximumHandshake) {
      error = platform::kErrorHttpSecureFailure;
      return 0;
    }
    if (!socket.Receive(received, error)) return 0;
  }
}

}  // namespace

PCCERT_CONTEXT PeekServerCertificate(const std::wstring& host, unsigned port, Clock::time_point deadline,
                                     HANDLE cancel, DWORD& error) {
  StartWinsock();
  Socket socket(deadline, cancel);
  if (!socket.Connect(host, port, error)) return nullptr;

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
    error = platform::kErrorHttpSecureFailure;
    return nullptr;
  }
  security.haveCredentials = true;

  const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                       ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
  std::wstring target = host;
  std::vector<char> received;
  std::size_t whole = 0;  // bytes of whole records at the front of `received`
  while (true) {
    SecBuffer in[2] = {{static_cast<unsigned long>(whole), SECBUFFER_TOKEN, received.data()},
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
      // The records so far do not finish the server's message: more.
      whole = ReceiveRecords(socket, received, whole, error);
      if (whole == 0) return nullptr;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      if (out[0].pvBuffer != nullptr) ::FreeContextBuffer(out[0].pvBuffer);
      error = platform::kErrorHttpSecureFailure;
      return nullptr;
    }
    if (!SendToken(socket, out[0], error)) return nullptr;
    // What the step left over belongs to the next one.
    std::size_t left = 0;
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0 && in[1].cbBuffer <= whole) left = in[1].cbBuffer;
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(whole - left));
    if (status == SEC_E_OK) break;
    whole = ReceiveRecords(socket, received, 0, error);
    if (whole == 0) return nullptr;
  }

  PCCERT_CONTEXT certificate = nullptr;
  status = ::QueryContextAttributesW(&security.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
  if (status != SEC_E_OK || certificate == nullptr) {
    error = platform::kErrorHttpSecureFailure;
    return nullptr;
  }
  error = 0;
  return certificate;
}

}  // namespace net

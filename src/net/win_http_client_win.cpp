// The client over WinHTTP. The session is opened in asynchronous mode and
// every call that completes later is awaited on the calling thread, so that
// the caller keeps the only say over how long it waits: closing the request
// from another thread (CloseRequest) or a broken bound ends the wait at once.
// (A blocked synchronous call returns only when WinHTTP is done with it:
// under Wine not even closing its handle stops it.) The order of the calls,
// their options and the texts of the failures are those of the synchronous
// client.
#include "net/win_http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "net/certificate_pinning_win.h"
#include "net/interface_object_win.h"
#include "net/rate_floor.h"
#include "net/tls_peek_win.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace net {

using Clock = std::chrono::steady_clock;

namespace {

// How often a wait looks at the bounds that are not WinHTTP's own.
constexpr DWORD kBoundsTickMs = 100;

// TLS 1.2 and, where WinHTTP knows it (Windows 11), 1.3; nothing older.
// Windows 7 and 8.1 speak TLS 1.2 through WinHTTP only when asked to, and
// refuse a flag they do not know: then TLS 1.2 alone. Should even that be
// refused, the system's own choice stays.
void RequireModernTls(HINTERNET session) {
  for (DWORD protocols : {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3},
                          DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}}) {
    if (::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) return;
  }
}
}  // namespace

// One request: its handle, and what WinHTTP's callback reports about it.
// WinHTTP may call back until it announces the handle's closing, so the
// state has two owners once the callback is set: the client, and WinHTTP
// until that announcement. The last to let go deletes it.
struct WinHttpClient::Transfer {
  std::atomic<int> owners{1};
  std::atomic<HINTERNET> request{nullptr};
  HANDLE completed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // an awaited call ended
  HANDLE gone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);        // WinHTTP let go
  // Written by the callback before it sets `completed`.
  DWORD completion = 0;  // the notification
  DWORD error = 0;       // of WINHTTP_CALLBACK_STATUS_REQUEST_ERROR
  DWORD bytes = 0;       // available, or read

  // The pinning check, run by the callback before the request goes out.
  bool checkPins = false;
  const std::vector<std::string>* pinnedKeys = nullptr;
  std::wstring pinProblem;
  std::atomic<bool> pinRejected{false};
  // The connection and its handshake were done: the request goes out now.
  std::atomic<bool> handshaken{false};
  // When the request (and its body) had gone out: the answer's deadline
  // counts from there.
  std::atomic<bool> sent{false};
  Clock::time_point sentAt;

  // The body being read, and its bounds.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(WinHttpClient::kChunkSize);
  std::uint64_t bodyLimit = 0;
  std::uint64_t delivered = 0;
  RateFloor rate;  // of the body going out or coming in
  bool boundBroken = false;  // the transfer was stopped for breaking a bound

  ~Transfer() {
    ::CloseHandle(completed);
    ::CloseHandle(gone);
  }
};

// Windows: the connection handle (kept for later requests) and the event
// that CloseRequest sets.
struct WinHttpClient::Sockets {
  std::atomic<HINTERNET> connection{nullptr};
  HANDLE cancel = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Sockets() { ::CloseHandle(cancel); }
};

namespace {

using Transfer = WinHttpClient::Transfer;

void CloseInternetHandle(std::atomic<HINTERNET>& handle) {
  if (HINTERNET h = handle.exchange(nullptr)) ::WinHttpCloseHandle(h);
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD length) {
  auto* t = reinterpret_cast<Transfer*>(context);
  if (t == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      t->handshaken.store(true);
      if (t->checkPins) {
        t->pinProblem = CheckServerCertificate(handle, *t->pinnedKeys);
        if (!t->pinProblem.empty()) {
          // Closed before the request leaves: the server receives nothing.
          t->pinRejected.store(true);
          CloseInternetHandle(t->request);
        }
      }
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
      t->sentAt = Clock::now();
      t->sent.store(true);
      return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      t->bytes = information ? *static_cast<DWORD*>(information) : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      t->bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      t->error = static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      ::SetEvent(t->gone);
      if (t->owners.fetch_sub(1) == 1) delete t;  // the client let go already
      return;
    default:
      return;
  }
  t->completion = status;
  ::SetEvent(t->completed);
}

enum class Await { Completed, Cancelled, OutOfBounds };

// Waits until the callback reports the call's end, the client is cancelled
// or `broken` says a bound no longer holds.
template <class Broken>
Await AwaitCompletion(Transfer& t, HANDLE cancel, Broken broken) {
  const HANDLE events[] = {t.completed, cancel};
  while (true) {
    switch (::WaitForMultipleObjects(2, events, FALSE, kBoundsTickMs)) {
      case WAIT_OBJECT_0:
        return Await::Completed;
      case WAIT_OBJECT_0 + 1:
        return Await::Cancelled;
      default:
        if (::WaitForSingleObject(t.gone, 0) == WAIT_OBJECT_0) return Await::Cancelled;  // closed under us
        if (broken()) return Await::OutOfBounds;
    }
  }
}

// The ISequentialStream over the request that ReadResponse reads through:
// each Read waits for data and copies it out; failures go to the error text.
class WinHttpResponceStream : public InterfaceObjectT<ISequentialStream> {
 public:
  using Broken = std::function<bool()>;
  WinHttpResponceStream(Transfer& transfer, HANDLE cancel, WinHttpClient& client, Broken broken)
      : t_(transfer), cancel_(cancel), client_(client), broken_(std::move(broken)) {}

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
      if (!Call(::WinHttpQueryDataAvailable(t_.request.load(), nullptr), L"WinHttpQueryDataAvailable")) {
        return S_FALSE;
      }
      if (t_.bytes == 0) return S_OK;  // the end of the body
      const DWORD wanted = std::min<DWORD>({count, t_.bytes, static_cast<DWORD>(t_.buffer.size())});
      if (!Call(::WinHttpReadData(t_.request.load(), t_.buffer.data(), wanted, nullptr), L"WinHttpReadData")) {
        return S_FALSE;
      }
      if (t_.bytes == 0) return S_OK;
      t_.rate.bytes += t_.bytes;  // arrived, for the rate check
      std::memcpy(out, t_.buffer.data(), t_.bytes);
      out += t_.bytes;
      count -= t_.bytes;
      if (read) *read += t_.bytes;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

  // The WinHTTP code of the failure that ended the last Read.
  DWORD failure() const { return failure_; }

 private:
  // Starts a call and waits for its end; false (with the message added)
  // when it failed, was cancelled or broke a bound.
  bool Call(BOOL started, const wchar_t* name) {
    DWORD code = started ? 0 : ::GetLastError();
    if (started) {
      switch (AwaitCompletion(t_, cancel_, broken_)) {
        case Await::Completed:
          if (t_.completion == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) code = t_.error;
          break;
        case Await::Cancelled:
          code = platform::kErrorHttpOperationCancelled;
          break;
        case Await::OutOfBounds:
          t_.boundBroken = true;
          code = platform::kErrorHttpTimeout;
          break;
      }
    }
    if (code == 0) return true;
    failure_ = code;
    client_.AddError(std::wstring(name) + L" failed with error [" + std::to_wstring(code) + L"].");
    return false;
  }

  Transfer& t_;
  HANDLE cancel_;
  WinHttpClient& client_;
  Broken broken_;
  DWORD failure_ = 0;
};

}  // namespace

WinHttpClient::WinHttpClient(std::wstring baseUrl, std::wstring proxy, bool checkServerCertificate,
                             std::shared_ptr<const ServerTrust> trust)
    : baseUrl_(std::move(baseUrl)),
      proxy_(std::move(proxy)),
      checkServerCertificate_(checkServerCertificate),
      trust_(trust ? std::move(trust) : ServerTrust::SystemOnly()),
      sockets_(std::make_unique<Sockets>()) {}

WinHttpClient::~WinHttpClient() { Close(); }

bool WinHttpClient::Fail(const std::wstring& message, std::uint32_t code) {
  AddError(message);
  Close();
  platform::SetLastError(code);
  return false;
}

// Closes the request without waiting for WinHTTP to finish with it (a call
// under way may take until its own time-out to notice): the state stays
// for WinHTTP's last callback when that has not come yet.
void WinHttpClient::CloseRequestHandle() {
  std::unique_ptr<Transfer> transfer;
  {
    std::lock_guard<std::mutex> guard(handleLock_);
    transfer = std::move(transfer_);
    if (!transfer) return;
    CloseInternetHandle(transfer->request);
  }
  Transfer* t = transfer.release();
  if (t->owners.fetch_sub(1) == 1) delete t;
}

void WinHttpClient::CloseSession() {
  CloseInternetHandle(sockets_->connection);
  std::lock_guard<std::mutex> guard(handleLock_);
  if (session_) ::WinHttpCloseHandle(static_cast<HINTERNET>(session_));
  session_ = nullptr;
}

void WinHttpClient::Close() {
  CloseRequestHandle();
  CloseSession();
}

void WinHttpClient::CloseRequest() {
  std::lock_guard<std::mutex> guard(handleLock_);
  cancelled_.store(true);
  ::SetEvent(sockets_->cancel);
  if (transfer_) CloseInternetHandle(transfer_->request);
}

bool WinHttpClient::Request(const std::wstring& remotePath, const std::wstring& verb, const wchar_t* headers,
                            const void* body, std::uint32_t bodyLength, std::uint32_t timeoutMs) {
  CloseRequestHandle();

  const std::wstring url = JoinRequestUrl(baseUrl_, remotePath);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    AddError(L"CrackUrl remotePath [" + remotePath + L"] failed.");
    platform::SetLastError(platform::kErrorHttpInvalidUrl);
    return false;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  {
    std::lock_guard<std::mutex> guard(handleLock_);
    if (!session_) {
      const bool named = !proxy_.empty();
      session_ = ::WinHttpOpen(L"nxdisk", named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               named ? proxy_.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                               WINHTTP_FLAG_ASYNC);
      if (session_) RequireModernTls(static_cast<HINTERNET>(session_));
    }
    if (!session_) {
      const DWORD code = ::GetLastError();
      AddError(L"WinHttpOpen userAgent [nxdisk] failed with error [" + std::to_wstring(code) + L"].");
      platform::SetLastError(code);
      return false;
    }
  }
  const auto session = static_cast<HINTERNET>(session_);
  if (!sockets_->connection.load()) {
    sockets_->connection.store(::WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!sockets_->connection.load()) {
      const DWORD code = ::GetLastError();
      CloseSession();
      AddError(L"WinHttpConnect hostName [" + host + L"] portNumber [" + std::to_wstring(parts.nPort) +
               L"] failed with error [" + std::to_wstring(code) + L"].");
      platform::SetLastError(code);
      return false;
    }
  }

  auto transfer = std::make_unique<Transfer>();
  Transfer& t = *transfer;
  t.request.store(::WinHttpOpenRequest(sockets_->connection.load(), verb.c_str(), object.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       WINHTTP_FLAG_ESCAPE_DISABLE | (secure ? WINHTTP_FLAG_SECURE : 0)));
  if (!t.request.load()) {
    const DWORD code = ::GetLastError();
    return Fail(L"WinHttpOpenRequest method [" + verb + L"] resourcePath [" + object + L"] failed with error [" +
                    std::to_wstring(code) + L"].",
                code);
  }
  {
    std::lock_guard<std::mutex> guard(handleLock_);
    transfer_ = std::move(transfer);
  }
  const HINTERNET request = t.request.load();

  DWORD timeout = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
  const int wait = static_cast<int>(timeout);
  // Once it has the whole request, the server may take its own time to
  // answer (the error report's store: up to a minute). WinHTTP takes the
  // receiving time-outs when the request goes out, so they are set now.
  DWORD answerWait = std::max<DWORD>(timeout, static_cast<DWORD>(limits_.answerWait.count()));
  ::WinHttpSetTimeouts(request, wait, wait, wait, static_cast<int>(answerWait));
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerWait, sizeof answerWait);
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &answerWait, sizeof answerWait);
  ::WinHttpSetOption(request, WINHTTP_OPTION_CLIENT_CERT_CONTEXT, WINHTTP_NO_CLIENT_CERT_CONTEXT, 0);
  t.checkPins = secure && checkServerCertificate_;
  if (t.checkPins) {
    // A redirect would take the request to a host whose certificate nobody
    // looked at first (and Wine's WinHTTP sends every later request of the
    // connection there too): it reaches the caller as the answer it is.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }

  // Every notification of this request carries its state from the start,
  // the closing one included.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&t);
  ::WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  t.pinnedKeys = &trust_->pinnedKeys();
  // WinHTTP's share, until it announces the handle's closing: counted before
  // the callback can run, since a cancel from another thread may close the
  // handle the moment the callback is in place.
  t.owners.fetch_add(1);
  if (::WinHttpSetStatusCallback(request, OnStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_SEND_REQUEST |
                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    const DWORD code = ::GetLastError();
    t.owners.fetch_sub(1);  // no callback: WinHTTP will never announce anything
    return Fail(L"WinHttpSetStatusCallback failed with error [" + std::to_wstring(code) + L"].", code);
  }

  const HANDLE cancel = sockets_->cancel;
  const auto headerDeadline =
      limits_.headerDeadline.count() > 0 ? limits_.headerDeadline : std::chrono::milliseconds(2 * timeout);
  // WinHTTP's own time-outs bound every silence. The connection with its
  // handshakes (ours and WinHTTP's) must be made within the deadline, and
  // the answer must come whole within it once the request has gone out: a
  // server that trickles holds neither for longer.
  const Clock::time_point connectDeadline = Clock::now() + headerDeadline;
  const auto late = [&t, headerDeadline, connectDeadline] {
    if (t.sent.load()) return Clock::now() - t.sentAt >= headerDeadline;
    return !t.handshaken.load() && Clock::now() >= connectDeadline;
  };
  // The code of a call that did not end well.
  const auto failure = [&](BOOL started) -> DWORD {
    if (cancelled_.load()) return platform::kErrorHttpOperationCancelled;
    if (!started) return ::GetLastError();
    switch (AwaitCompletion(t, cancel, late)) {
      case Await::Completed:
        return t.completion == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? t.error : 0;
      case Await::Cancelled:
        return platform::kErrorHttpOperationCancelled;
      case Await::OutOfBounds:
        return platform::kErrorHttpTimeout;
    }
    return 0;
  };

  const DWORD length = body ? bodyLength : 0;
  const std::wstring sendFailed = L"WinHttpSendRequest requestHeaders [" + std::wstring(headers ? headers : L"") +
                                  L"] requestBodyLength [" + std::to_wstring(length) + L"] failed with error [";
  if (t.checkPins && proxy_.empty()) {
    // The server's certificate from a handshake of our own first: the
    // callback's check cannot keep the request in under Wine.
    // One that cannot be completed fails the request: WinHTTP's own
    // connection could reach another server.
    DWORD peekError = 0;
    const PCCERT_CONTEXT presented = PeekServerCertificate(host, parts.nPort, connectDeadline, cancel, peekError);
    if (presented == nullptr) {
      if (cancelled_.load()) peekError = platform::kErrorHttpOperationCancelled;
      return Fail(sendFailed + std::to_wstring(peekError) + L"].", peekError);
    }
    const std::wstring problem = CheckServerCertificate(presented, trust_->pinnedKeys());
    ::CertFreeCertificateContext(presented);
    if (!problem.empty()) {
      AddError(problem);
      return Fail(sendFailed + L"12017].", platform::kErrorHttpOperationCancelled);
    }
  }
  DWORD code = cancelled_.load() ? platform::kErrorHttpOperationCancelled
                                 : failure(::WinHttpSendRequest(request, headers ? headers : WINHTTP_NO_ADDITIONAL_HEADERS,
                                                                headers ? static_cast<DWORD>(-1) : 0,
                                                                const_cast<void*>(body), length, length, context));
  // Wine sends a request whose handle the check closed: it failed all the
  // same, and its answer is never used.
  if (t.pinRejected.load()) {
    AddError(t.pinProblem);
    code = platform::kErrorHttpOperationCancelled;
  }
  if (code != 0) return Fail(sendFailed + std::to_wstring(code) + L"].", code);
  if (!t.sent.load()) {
    t.sentAt = Clock::now();
    t.sent.store(true);
  }
  code = failure(::WinHttpReceiveResponse(request, nullptr));
  if (code != 0) return Fail(L"WinHttpReceiveResponse failed with error [" + std::to_wstring(code) + L"].", code);

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    code = ::GetLastError();
    return Fail(L"WinHttpQueryHeaders failed with error [" + std::to_wstring(code) + L"].", code);
  }
  statusCode_ = status;
  return true;
}

bool WinHttpClient::ReadResponse(std::vector<std::uint8_t>* body, IResponceReader* reader) {
  Transfer* current = nullptr;
  {
    std::lock_guard<std::mutex> guard(handleLock_);
    current = transfer_.get();
  }
  if (current == nullptr || current->request.load() == nullptr) {
    AddError(L"WinHttpQueryDataAvailable failed with error [12019].");  // no request open
    platform::SetLastError(platform::kErrorHttpIncorrectHandleState);
    return false;
  }
  Transfer& t = *current;
  t.bodyLimit = body ? std::min(limits_.maximumBody, limits_.maximumMemoryBody) : limits_.maximumBody;
  bodyTooLarge_ = false;
  t.delivered = 0;
  t.rate.Restart(limits_.minimumRate, limits_.rateWindow);

  auto* stream = new WinHttpResponceStream(t, sockets_->cancel, *this, [&t] { return t.rate.Trickles(); });
  stream->AddRef();
  ISequentialStream* sequential = nullptr;
  if (FAILED(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)))) {
    stream->Release();
    return false;
  }
  // A body that ends before the length its headers announced was cut short
  // (Wine's WinHTTP reports such an end as the body's end).
  // (Read as text: Wine knows no 64-bit number form of the header.)
  const std::string length = ResponseHeader("Content-Length");
  const bool hasLength = !length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
                         length.size() <= 19;
  const std::uint64_t announced = hasLength ? std::stoull(length) : 0;
  std::vector<std::uint8_t> chunk(kChunkSize);
  bool complete = false;
  DWORD code = 0;
  while (true) {
    ULONG read = 0;
    const HRESULT result = sequential->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read);
    // What arrived before a failure is delivered too: a resumed download
    // need not fetch it again.
    if (result != S_OK && read == 0) {
      code = stream->failure();
      break;
    }
    if (read == 0) {
      complete = !hasLength || t.delivered >= announced;
      if (!complete) {
        AddError(L"WinHttpQueryDataAvailable failed with error [12030].");
        code = platform::kErrorHttpConnectionError;
      }
      break;
    }
    t.delivered += read;
    if (t.delivered > t.bodyLimit) {
      bodyTooLarge_ = true;
      AddError(L"The body is larger than " + std::to_wstring(t.bodyLimit) + L" bytes.");
      AddError(L"WinHttpQueryDataAvailable failed with error [12030].");
      code = platform::kErrorHttpConnectionError;
      break;
    }
    if (body) {
      body->insert(body->end(), chunk.data(), chunk.data() + read);
    } else if (reader) {
      const Clock::time_point entered = Clock::now();
      try {
        reader->OnData(chunk.data(), read);
      } catch (...) {
        sequential->Release();
        stream->Release();
        CloseRequestHandle();
        throw;  // the reader's own exception goes back to its owner
      }
      t.rate.inReader += Clock::now() - entered;
    }
    if (result != S_OK) {
      code = stream->failure();
      break;
    }
  }
  sequential->Release();
  stream->Release();
  if (complete) return true;
  CloseRequestHandle();  // a body cut short is not read on
  platform::SetLastError(code);
  return false;
}

std::string WinHttpClient::ResponseHeader(const std::string& name) const {
  if (!transfer_ || transfer_->request.load() == nullptr) return {};
  const std::wstring wanted = platform::FromUtf8(name);
  DWORD size = 0;
  const HINTERNET request = transfer_->request.load();
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, wanted.c_str(), WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, wanted.c_str(), value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(size / sizeof(wchar_t));
  return platform::ToUtf8(value);
}

bool WinHttpClient::ReadResponse(std::string& body) {
  std::vector<std::uint8_t> bytes;
  const bool complete = ReadResponse(&bytes, nullptr);
  body.assign(bytes.begin(), bytes.end());
  return complete;
}

}  // namespace net

#include "net/win_http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include "net/certificate_pinning_posix.h"
#include "net/rate_floor.h"
#include "net/server_trust_posix.h"
#include "platform/last_error.h"
#include "platform/socket_posix.h"
#include "platform/text.h"

namespace net {

using Clock = std::chrono::steady_clock;

// How the curl transfer maps onto the WinHTTP steps: the multi handle is
// the session (its connection cache keeps the connection between
// requests), one easy handle per request is the request handle. The write
// callback pauses the transfer at the first body byte, so Request returns
// at the headers and ReadResponse resumes it.
struct WinHttpClient::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;  // not owned
  curl_slist* headerList = nullptr;
  char curlError[CURL_ERROR_SIZE] = {};
  WinHttpClient* client = nullptr;

  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the answer being read
  bool headersDone = false;
  bool sawLocation = false;
  bool followRedirects = true;

  bool reading = false;
  bool paused = false;
  std::vector<std::uint8_t>* sink = nullptr;
  IResponceReader* reader = nullptr;
  std::exception_ptr readerFailure;

  bool checkPins = false;
  bool pinRejected = false;
  const ServerTrust* trust = nullptr;  // the client's; outlives the transfer

  std::chrono::milliseconds timeout{WinHttpClient::kDefaultTimeoutMs};  // of each wait for data
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0, lastUp = 0;

  // The request's body on its way out.
  std::uint64_t bodyLength = 0;
  std::uint64_t acknowledged = 0;  // of the body, by the server
  bool bodySent = false;           // the server acknowledged all of it
  Clock::time_point bodySentAt;
  bool done = false;
  CURLcode result = CURLE_OK;

  // The limits of the body being read (see TransferLimits).
  std::uint64_t bodyLimit = 0;
  std::uint64_t delivered = 0;
  bool overLimit = false;
  RateFloor rate;  // of the body going out or coming in

  ~Transfer() {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headerList);
  }
};

// The sockets curl opened for this client and has not closed yet: the
// connection of the request under way, and those kept for later ones.
struct WinHttpClient::Sockets {
  std::vector<int> open;
};

namespace {

std::string Narrow(const std::wstring& text) { return platform::ToUtf8(text); }

std::wstring Wide(const std::string& text) { return platform::FromUtf8(text); }

// Bytes curl cannot put on a request line are sent percent-encoded (the
// text itself, and so any checksum over it, is unchanged).
std::string TransportUrl(const std::string& url) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::uint32_t ErrorFromCurl(CURLcode code, const WinHttpClient::Transfer& t) {
  if (t.pinRejected) return platform::kErrorHttpOperationCancelled;  // the check closed the request
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return platform::kErrorHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return platform::kErrorHttpCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return platform::kErrorHttpTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return platform::kErrorHttpOperationCancelled;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return platform::kErrorHttpInvalidUrl;
    case CURLE_TOO_MANY_REDIRECTS:
      return platform::kErrorHttpRedirectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return platform::kErrorHttpSecureFailure;
    case CURLE_OUT_OF_MEMORY:
      return platform::kErrorNotEnoughMemory;
    default:
      return platform::kErrorHttpConnectionError;
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto* t = static_cast<WinHttpClient::Transfer*>(context);
  const std::string_view line(data, size * count);
  t->lastActivity = Clock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after 100 Continue or a redirect) starts afresh.
    const auto blank = line.find(' ');
    t->status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
    t->headersDone = false;
    t->sawLocation = false;
    t->headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && !t->headersDone) {
    std::string value(line.substr(colon + 1));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    value.erase(0, value.find_first_not_of(" \t"));
    t->headers.emplace_back(std::string(line.substr(0, colon)), value);
    if (line.size() > 9 && platform::ToLower(Wide(std::string(line.substr(0, 9)))) == L"location:") {
      t->sawLocation = true;
    }
  } else if (line == "\r\n" || line == "\n") {
    const bool followed = t->followRedirects && t->sawLocation && t->status >= 300 && t->status < 400;
    if (t->status >= 200 && !followed) t->headersDone = true;
  }
  return size * count;
}

size_t OnWrite(char* data, size_t size, size_t count, void* context) {
  auto* t = static_cast<WinHttpClient::Transfer*>(context);
  const size_t length = size * count;
  if (!t->reading) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->lastActivity = Clock::now();
  t->delivered += length;
  t->rate.bytes += length;
  if (t->delivered > t->bodyLimit) {
    t->overLimit = true;
    return 0;  // ends the transfer with a write error
  }
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (t->sink) {
      t->sink->insert(t->sink->end(), bytes, bytes + length);
    } else if (t->reader) {
      const Clock::time_point entered = Clock::now();
      for (size_t offset = 0; offset < length; offset += WinHttpClient::kChunkSize) {
        t->reader->OnData(bytes + offset, std::min(WinHttpClient::kChunkSize, length - offset));
      }
      // A reader that waited (a paused setup) is no silence of the server.
      t->lastActivity = Clock::now();
      t->rate.inReader += t->lastActivity - entered;
    }
  } catch (...) {
    t->readerFailure = std::current_exception();
    return 0;  // ends the transfer with a write error
  }
  return length;
}

int OnProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<WinHttpClient::Transfer*>(context);
  if (downloaded != t->lastDown || uploaded != t->lastUp) {
    t->lastDown = downloaded;
    t->lastUp = uploaded;
    t->lastActivity = Clock::now();
  }
  return 0;
}

int VerifyWithPins(X509_STORE_CTX* store, void* context) {
  auto* t = static_cast<WinHttpClient::Transfer*>(context);
  if (X509_verify_cert(store) != 1) return 0;  // the normal validation decides first
  const std::wstring problem = CheckServerCertificate(store, t->trust->pinnedKeys());
  if (problem.empty()) return 1;
  t->pinRejected = true;
  t->client->AddError(problem);
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

CURLcode OnSslContext(CURL*, void* sslContext, void* context) {
  auto* t = static_cast<WinHttpClient::Transfer*>(context);
  auto* ctx = static_cast<SSL_CTX*>(sslContext);
  // The process's one store of the system's and the configured roots.
  X509_STORE* store = t->trust->roots().Store();
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(ctx, store);
  if (t->checkPins) SSL_CTX_set_cert_verify_callback(ctx, VerifyWithPins, t);
  return CURLE_OK;
}

curl_socket_t OpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
  const int fd = platform::OpenSocketCloseOnExec(address->family, address->socktype, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  static_cast<WinHttpClient::Sockets*>(context)->open.push_back(fd);
  return fd;
}

int CloseSocket(void* context, curl_socket_t socket) {
  auto& open = static_cast<WinHttpClient::Sockets*>(context)->open;
  open.erase(std::remove(open.begin(), open.end(), static_cast<int>(socket)), open.end());
  return platform::CloseSocket(static_cast<int>(socket));
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl() { static CurlGlobal global; }

// The curl proxy for a WinHTTP proxy list ("host:port" or
// "http=host:port;https=host:port").
std::string ProxyFor(const std::wstring& proxy, bool secure) {
  const std::string list = Narrow(proxy);
  if (list.find('=') == std::string::npos) return list;
  const std::string wanted = secure ? "https=" : "http=";
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of("; ", start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    if (entry.rfind(wanted, 0) == 0) return entry.substr(wanted.size());
    start = end + 1;
  }
  return {};
}

enum class Pump { Ready, Finished, Failed, Cancelled, TimedOut };

// The WinHTTP code of a transfer that did not get where it was driven.
std::uint32_t ErrorOfPump(Pump pumped, const WinHttpClient::Transfer& t) {
  switch (pumped) {
    case Pump::Cancelled: return platform::kErrorHttpOperationCancelled;
    case Pump::TimedOut: return platform::kErrorHttpTimeout;
    case Pump::Failed: return ErrorFromCurl(t.result, t);
    default: return platform::kErrorHttpConnectionError;
  }
}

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
  CloseRequestHandle();
  CloseSession();
  platform::SetLastError(code);
  return false;
}

void WinHttpClient::CloseRequestHandle() { transfer_.reset(); }

void WinHttpClient::CloseSession() {
  std::lock_guard<std::mutex> guard(handleLock_);
  if (session_) curl_multi_cleanup(static_cast<CURLM*>(session_));
  session_ = nullptr;
}

void WinHttpClient::Close() {
  CloseRequestHandle();
  CloseSession();
}

void WinHttpClient::CloseRequest() {
  std::lock_guard<std::mutex> guard(handleLock_);
  cancelled_.store(true);
  if (session_) curl_multi_wakeup(static_cast<CURLM*>(session_));
}

namespace {

// The request's body going out. Progress is what the server acknowledged
// (bytes curl handed to the socket less those still queued there), so that
// a server reading slowly behind large socket buffers is not taken for a
// silent one, and the answer's deadline starts when it has the whole body.
void TrackBody(WinHttpClient::Transfer& t, const WinHttpClient::Sockets& sockets) {
  if (t.bodySent) return;
  const auto handed = static_cast<std::uint64_t>(std::max<curl_off_t>(t.lastUp, 0));
  // The connections kept for later requests are idle: what is queued is
  // this request's.
  std::optional<std::uint64_t> queued;
  for (int socket : sockets.open) {
    const auto bytes = platform::UnacknowledgedBytes(socket);
    if (bytes) queued = queued.value_or(0) + *bytes;
  }
  // Without the count, what the socket took stands for what arrived.
  const std::uint64_t acknowledged = !queued ? handed : handed > *queued ? handed - *queued : 0;
  const Clock::time_point now = Clock::now();
  if (acknowledged > t.acknowledged) {
    t.rate.bytes += acknowledged - t.acknowledged;
    t.acknowledged = acknowledged;
    t.lastActivity = now;
  }
  if (handed >= t.bodyLength && queued.value_or(0) == 0) {
    t.bodySent = true;
    t.bodySentAt = now;
    t.lastActivity = now;
    t.rate.minimumRate = 0;  // the body's rate is no longer the question
  }
}

// How long a transfer may go on: no byte may be still for `idle`, and it
// must be ready by `deadline`.
struct Bounds {
  std::chrono::milliseconds idle;
  Clock::time_point deadline;
};

// Drives the transfer until `ready` holds, it ends, it is cancelled, it
// breaks the bounds (asked afresh on every turn) or the body trickles.
Pump Drive(CURLM* multi, WinHttpClient::Transfer& t, const std::atomic<bool>& cancelled,
           const std::function<Bounds()>& bounds, const std::function<bool()>& ready) {
  while (true) {
    if (cancelled.load()) return Pump::Cancelled;
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      t.result = CURLE_FAILED_INIT;
      return Pump::Failed;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy) {
        t.done = true;
        t.result = message->data.result;
      }
    }
    if (ready()) return Pump::Ready;
    if (t.done) return t.result == CURLE_OK ? Pump::Finished : Pump::Failed;
    const Bounds now = bounds();
    const auto idle = Clock::now() - t.lastActivity;
    if (idle >= now.idle || Clock::now() >= now.deadline || t.rate.Trickles()) return Pump::TimedOut;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(now.idle - idle);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left.count() + 1, 1000)), nullptr);
  }
}

}  // namespace

bool WinHttpClient::Request(const std::wstring& remotePath, const std::wstring& verb, const wchar_t* headers,
                            const void* body, std::uint32_t bodyLength, std::uint32_t timeoutMs) {
  EnsureCurl();
  CloseRequestHandle();

  // Join and split the URL.
  const std::string url = Narrow(JoinRequestUrl(baseUrl_, remotePath));
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  const bool cracked = parsed && curl_url_set(parsed, CURLUPART_URL, TransportUrl(url).c_str(), 0) == CURLUE_OK &&
                       curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       (std::strcmp(scheme, "https") == 0 || std::strcmp(scheme, "http") == 0);
  const bool secure = cracked && std::strcmp(scheme, "https") == 0;
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (!cracked) {
    AddError(L"CrackUrl remotePath [" + remotePath + L"] failed.");
    platform::SetLastError(platform::kErrorHttpInvalidUrl);
    return false;
  }

  // The session: created once, kept for later requests.
  {
    std::lock_guard<std::mutex> guard(handleLock_);
    if (!session_) session_ = curl_multi_init();
    if (!session_) {
      AddError(L"WinHttpOpen userAgent [nxdisk] failed with error [8].");
      platform::SetLastError(platform::kErrorNotEnoughMemory);
      return false;
    }
  }
  auto* multi = static_cast<CURLM*>(session_);

  // The request.
  transfer_ = std::make_unique<Transfer>();
  Transfer& t = *transfer_;
  t.client = this;
  t.multi = multi;
  t.easy = curl_easy_init();
  if (!t.easy) {
    return Fail(L"WinHttpOpenRequest method [" + verb + L"] resourcePath [" + Wide(url) + L"] failed with error [8].",
                platform::kErrorNotEnoughMemory);
  }
  const std::chrono::milliseconds timeout(timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs);
  t.timeout = timeout;
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, TransportUrl(url).c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.curlError);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "nxdisk");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkSize));  // fewer, larger blocks
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maximumBody));
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, sockets_.get());
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, sockets_.get());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  if (!proxy_.empty()) curl_easy_setopt(e, CURLOPT_PROXY, ProxyFor(proxy_, secure).c_str());
  if (secure) {
    // Validation always on; every new connection is checked afresh.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // The roots come from the shared store set in OnSslContext, not from
    // curl reading the system bundle for every connection.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    t.trust = trust_.get();
    t.checkPins = checkServerCertificate_;
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
  }

  // Verb, headers and body as given; curl adds no headers of its own.
  const std::string method = Narrow(verb);
  if (method == "GET" && !body) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body ? static_cast<const char*>(body) : "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body ? bodyLength : 0));
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    t.headerList = curl_slist_append(t.headerList, "Content-Type:");
    t.headerList = curl_slist_append(t.headerList, "Expect:");
  }
  if (headers) {
    const std::string text = Narrow(headers);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) t.headerList = curl_slist_append(t.headerList, text.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

  const std::wstring sendMessage = L"WinHttpSendRequest requestHeaders [" + std::wstring(headers ? headers : L"") +
                                   L"] requestBodyLength [" + std::to_wstring(body ? bodyLength : 0) +
                                   L"] failed with error [";
  if (curl_multi_add_handle(multi, e) != CURLM_OK) return Fail(sendMessage + L"12004].", platform::kErrorHttpInternal);

  const auto headerDeadline =
      limits_.headerDeadline.count() > 0 ? limits_.headerDeadline : std::chrono::milliseconds(2 * timeout);
  const auto answerWait = limits_.answerWait.count() > 0 ? limits_.answerWait : timeout;
  t.bodyLength = body ? bodyLength : 0;
  t.bodySent = t.bodyLength == 0;
  t.bodySentAt = Clock::now();
  t.rate.Restart(t.bodySent ? 0 : limits_.minimumRate, limits_.rateWindow);
  // While the body goes out, a server that reads it a TLS record (16 KiB)
  // at a time acknowledges it in steps that may lie further apart than the
  // time-out: its pace is judged over the rate floor's window instead.
  const auto bodyPatience = limits_.minimumRate > 0 ? std::max<std::chrono::milliseconds>(timeout, limits_.rateWindow)
                                                    : std::chrono::milliseconds(timeout);
  const auto bounds = [&]() -> Bounds {
    TrackBody(t, *sockets_);
    if (!t.bodySent) return {bodyPatience, Clock::time_point::max()};
    return {answerWait, t.bodySentAt + headerDeadline};
  };
  const Pump pumped = Drive(multi, t, cancelled_, bounds, [&t] { return t.headersDone; });
  if (pumped == Pump::Ready || (pumped == Pump::Finished && t.status >= 200)) {
    statusCode_ = static_cast<std::uint32_t>(t.status);
    return true;
  }

  // Which step failed: before the request went out (send) or after (receive).
  curl_off_t sentAt = 0;
  curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &sentAt);
  const std::uint32_t code = ErrorOfPump(pumped, t);
  if (sentAt == 0 || t.pinRejected) return Fail(sendMessage + std::to_wstring(code) + L"].", code);
  return Fail(L"WinHttpReceiveResponse failed with error [" + std::to_wstring(code) + L"].", code);
}

bool WinHttpClient::ReadResponse(std::vector<std::uint8_t>* body, IResponceReader* reader) {
  if (!transfer_ || !session_) {
    AddError(L"WinHttpQueryDataAvailable failed with error [12019].");  // no request open
    platform::SetLastError(platform::kErrorHttpIncorrectHandleState);
    return false;
  }
  Transfer& t = *transfer_;
  t.sink = body;
  t.reader = reader;
  t.bodyLimit = body ? std::min(limits_.maximumBody, limits_.maximumMemoryBody) : limits_.maximumBody;
  bodyTooLarge_ = false;
  t.delivered = 0;
  t.rate.Restart(limits_.minimumRate, limits_.rateWindow);
  t.reading = true;  // before resuming: curl may deliver from inside curl_easy_pause
  t.lastActivity = Clock::now();
  if (t.paused) {
    t.paused = false;
    curl_easy_pause(t.easy, CURLPAUSE_CONT);
  }
  const auto bounds = [&t] { return Bounds{t.timeout, Clock::time_point::max()}; };
  const Pump pumped = Drive(static_cast<CURLM*>(session_), t, cancelled_, bounds, [] { return false; });
  t.reading = false;
  t.sink = nullptr;
  t.reader = nullptr;
  if (t.readerFailure) {
    const std::exception_ptr failure = t.readerFailure;
    CloseRequestHandle();
    std::rethrow_exception(failure);  // the reader's own exception goes back to its owner
  }
  if (pumped == Pump::Finished) return true;
  const std::uint32_t code = t.overLimit ? platform::kErrorHttpConnectionError : ErrorOfPump(pumped, t);
  if (t.overLimit) AddError(L"The body is larger than " + std::to_wstring(t.bodyLimit) + L" bytes.");
  bodyTooLarge_ = t.overLimit;
  AddError(L"WinHttpQueryDataAvailable failed with error [" + std::to_wstring(code) + L"].");
  platform::SetLastError(code);
  return false;
}

std::string WinHttpClient::ResponseHeader(const std::string& name) const {
  if (!transfer_) return {};
  const std::wstring wanted = platform::ToLower(Wide(name));
  for (const auto& [key, value] : transfer_->headers) {
    if (platform::ToLower(Wide(key)) == wanted) return value;
  }
  return {};
}

bool WinHttpClient::ReadResponse(std::string& body) {
  std::vector<std::uint8_t> bytes;
  const bool complete = ReadResponse(&bytes, nullptr);
  body.assign(bytes.begin(), bytes.end());
  return complete;
}

}  // namespace net

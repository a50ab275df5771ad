// The one HTTP(S) client: one object per server, one request at a time,
// failures reported as false plus an accumulated error text, the status
// stored and never judged, the body streamed in chunks. Built on libcurl on
// Linux (win_http_client_posix.cpp) and on WinHTTP on Windows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/server_trust.h"

namespace net {

// The bounds of every transfer of a client, so that no server can keep a
// request open for ever or make the program read without end. A transfer
// that breaks one fails like a broken connection (headers: time-out 12002;
// body: 12002 for a stall, 12030 for a body over its limit).
struct TransferLimits {
  // The status and headers must have arrived this long after the request
  // and its body went out (the server acknowledged the body's last byte);
  // 0: twice the request's time-out.
  std::chrono::milliseconds headerDeadline{0};
  // How long the server may keep silent once it has the whole request,
  // before its answer; 0: the request's time-out, as for every other wait.
  std::chrono::milliseconds answerWait{0};
  // A body streamed to a reader stops being read past this many bytes.
  std::uint64_t maximumBody = 16ull << 30;
  // A body read into memory (the vector and string forms) stops earlier.
  std::uint64_t maximumMemoryBody = 1 << 20;
  // A body must arrive at this many bytes per second at least, averaged
  // over each window of `rateWindow` (time the reader spends is not
  // counted); a request's body must be taken (acknowledged) as fast.
  std::uint64_t minimumRate = 1024;
  std::chrono::milliseconds rateWindow{30'000};
};

class WinHttpClient {
 public:
  // Receives the response body chunk by chunk (never empty, at most
  // 102,400 bytes), on the thread that called ReadResponse.
  class IResponceReader {
   public:
    virtual ~IResponceReader() = default;
    virtual void OnData(const std::uint8_t* data, std::size_t length) = 0;
  };

  static constexpr std::size_t kChunkSize = 102'400;
  static constexpr std::uint32_t kDefaultTimeoutMs = 10'000;

  // No network activity. `baseUrl` must not be empty; an empty `proxy`
  // means the system's settings (the proxy variables of the environment).
  // `trust` adds roots to the system store and holds the pinned keys that
  // the server check (`checkServerCertificate`) compares; null means the
  // system store alone and no pinned key (the check then refuses every server).
  WinHttpClient(std::wstring baseUrl, std::wstring proxy, bool checkServerCertificate,
                std::shared_ptr<const ServerTrust> trust);
  ~WinHttpClient();
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  // Sends one request and returns once the status and headers of the
  // answer have arrived (true, whatever the status) or the exchange failed
  // (false; ErrorText says why). `headers`: CR LF separated header lines,
  // or null. `timeoutMs` 0 means 10,000: the limit for connecting and for
  // each wait for data, not for the whole transfer; while the body goes
  // out, the server's acknowledgements count as data.
  bool Request(const std::wstring& remotePath, const std::wstring& verb, const wchar_t* headers, const void* body,
               std::uint32_t bodyLength, std::uint32_t timeoutMs);

  std::uint32_t StatusCode() const { return statusCode_; }

  // Replaces the limits of the requests that follow.
  void SetLimits(const TransferLimits& limits) { limits_ = limits; }

  // A header of the last answer (name compared ignoring case); empty when
  // absent.
  std::string ResponseHeader(const std::string& name) const;

  // Reads the body of the last answer: appended to `body` when given, else
  // passed to `reader`. True when the body was read to its end; what came
  // before a failure stays delivered.
  bool ReadResponse(std::vector<std::uint8_t>* body, IResponceReader* reader);
  // Replaces `body` with the whole body.
  bool ReadResponse(std::string& body);
  // Whether the last ReadResponse stopped because the body grew past its
  // limit (TransferLimits::maximumBody or maximumMemoryBody).
  bool BodyTooLarge() const { return bodyTooLarge_; }

  // Every failure since construction, newest first, joined by
  // " Previous error: ".
  const std::wstring& ErrorText() const { return errorText_; }

  // Closes the request, then the connection and the session.
  void Close();

  // Aborts the request in progress, as closing its handle does: the
  // blocked Request or ReadResponse returns false at once (error 12017).
  // The object stays closed: a later Request fails at once too, so that a
  // cancel arriving just before a request starts is not lost. May be called
  // from any thread.
  void CloseRequest();

  // Adds a message to the error text (newest first).
  void AddError(const std::wstring& message);

  struct Transfer;  // one request's state
  struct Sockets;   // Linux: the connections' sockets; Windows: the connection handle and the cancel event

 private:
  bool Fail(const std::wstring& message, std::uint32_t code);
  void CloseRequestHandle();
  void CloseSession();

  const std::wstring baseUrl_;
  const std::wstring proxy_;
  const bool checkServerCertificate_;
  const std::shared_ptr<const ServerTrust> trust_;
  std::uint32_t statusCode_ = 0;
  bool bodyTooLarge_ = false;
  std::wstring errorText_;
  TransferLimits limits_;

  std::mutex handleLock_;                  // guards session_ against CloseRequest
  void* session_ = nullptr;  // the session (a CURLM* on Linux, an HINTERNET on Windows); keeps connections open
  std::unique_ptr<Sockets> sockets_;       // the destructor closes the connections first
  std::unique_ptr<Transfer> transfer_;     // the request handle
  std::atomic<bool> cancelled_{false};
};

// The URL a request goes to: the base URL, one "/" between it and the remote
// path, backslashes of the remote path turned into slashes.
std::wstring JoinRequestUrl(const std::wstring& baseUrl, const std::wstring& remotePath);

}  // namespace net

// nxhttp.exe: one exchange through the program's HTTP client, for the tests
// of the Windows build (tests/windows/test_http_client.py). It prints what
// the caller of the client sees, one item per line (UTF-8):
//
//   request=1 status=206            Request's result and StatusCode
//   header NAME=VALUE               ResponseHeader of each --header-name
//   read=1 bytes=N                  ReadResponse's result and the body's size
//   body=TEXT                       the body (with --print-body)
//   error=TEXT                      ErrorText, when not empty
//   ms=N                            milliseconds from the start to the end
//
//   nxhttp.exe BASE_URL REMOTE_PATH [--verb V] [--headers TEXT] [--body TEXT]
//              [--timeout MS] [--pins ISSUERS.pem] [--no-check]
//              [--memory] [--limit-memory N] [--limit-body N] [--rate BYTES MS]
//              [--header-deadline MS] [--cancel-after MS] [--repeat N]
//              [--header-name NAME] [--print-body]
//
// The body is read chunk by chunk through a reader unless --memory asks for
// the string form. --cancel-after closes the request from another thread.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/win_http_client.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

struct Counter : net::WinHttpClient::IResponceReader {
  std::uint64_t bytes = 0;
  void OnData(const std::uint8_t*, std::size_t length) override { bytes += length; }
};

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::ToUtf8(wargv[i]));
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: nxhttp BASE_URL REMOTE_PATH [options]\n");
    return 2;
  }
  std::wstring verb = L"GET";
  std::wstring headers;
  bool haveHeaders = false;
  std::string body;
  bool haveBody = false, memory = false, check = true, printBody = false;
  std::uint32_t timeout = 0;
  std::string pins;
  int cancelAfter = -1, repeat = 1;
  std::vector<std::string> headerNames;
  net::TransferLimits limits;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&] { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (a == "--verb") verb = platform::FromUtf8(next());
    else if (a == "--headers") haveHeaders = true, headers = platform::FromUtf8(next());
    else if (a == "--body") haveBody = true, body = next();
    else if (a == "--timeout") timeout = std::stoul(next());
    else if (a == "--pins") pins = platform::ReadWholeFile(next(), 1 << 20).value_or("");
    else if (a == "--no-check") check = false;
    else if (a == "--memory") memory = true;
    else if (a == "--limit-memory") limits.maximumMemoryBody = std::stoull(next());
    else if (a == "--limit-body") limits.maximumBody = std::stoull(next());
    else if (a == "--rate") limits.minimumRate = std::stoull(next()), limits.rateWindow = std::chrono::milliseconds(std::stoul(next()));
    else if (a == "--header-deadline") limits.headerDeadline = std::chrono::milliseconds(std::stoul(next()));
    else if (a == "--cancel-after") cancelAfter = std::stoi(next());
    else if (a == "--repeat") repeat = std::stoi(next());
    else if (a == "--header-name") headerNames.push_back(next());
    else if (a == "--print-body") printBody = true;
  }
  // Replace the header text's "\r\n" escapes, so that a test can pass lines.
  for (std::size_t at; (at = headers.find(L"\\r\\n")) != std::wstring::npos;) headers.replace(at, 4, L"\r\n");

  const auto start = std::chrono::steady_clock::now();
  net::WinHttpClient client(platform::FromUtf8(args[0]), L"", check, net::ServerTrust::Load("", pins));
  client.SetLimits(limits);
  std::thread canceller;
  if (cancelAfter >= 0) {
    canceller = std::thread([&client, cancelAfter] {
      std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfter));
      client.CloseRequest();
    });
  }
  for (int round = 0; round < repeat; ++round) {
    const bool sent = client.Request(platform::FromUtf8(args[1]), verb, haveHeaders ? headers.c_str() : nullptr,
                                     haveBody ? body.data() : nullptr, static_cast<std::uint32_t>(body.size()), timeout);
    Print("request=" + std::to_string(sent) + " status=" + std::to_string(client.StatusCode()));
    if (!sent) continue;
    for (const std::string& name : headerNames) Print("header " + name + "=" + client.ResponseHeader(name));
    if (memory) {
      std::string text;
      const bool read = client.ReadResponse(text);
      Print("read=" + std::to_string(read) + " bytes=" + std::to_string(text.size()));
      if (printBody) Print("body=" + text);
    } else {
      Counter counter;
      const bool read = client.ReadResponse(nullptr, &counter);
      Print("read=" + std::to_string(read) + " bytes=" + std::to_string(counter.bytes));
    }
  }
  if (!client.ErrorText().empty()) Print("error=" + platform::ToUtf8(client.ErrorText()));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  Print("ms=" + std::to_string(ms.count()));
  if (canceller.joinable()) canceller.join();
  return 0;
}

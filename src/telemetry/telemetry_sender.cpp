#include "telemetry/telemetry_sender.h"

#include <algorithm>

#include <cstdio>

#include "diag_core/setup_log.h"
#include "net/text_encoding.h"
#include "net/win_http_client.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "sys/client_ids.h"
#include "sys/file_locker.h"
#include "sys/product.h"
#include "telemetry/activity_store.h"

namespace telemetry {
namespace {

std::u16string Utf16(const std::wstring& text) {
  const std::string bytes = platform::ToUtf16LeBytes(text, platform::Terminator::Without);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

std::wstring Base32OfMd5(const std::string& bytes) {
  return platform::FromUtf8(net::Base32(platform::Md5(bytes)));
}

}  // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const { return Utf16(a) < Utf16(b); }

std::string NewUuid(platform::Env& env) {
  unsigned char b[16] = {};
  env.RandomBytes(b, sizeof b);  // a failed generator still gives a well-formed id
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant bits 10
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

TelemetrySender::TelemetrySender(ClickCounter counter, platform::Env& env) : counter_(std::move(counter)), env_(env) {}

void TelemetrySender::AddParameters(const core_utils::telemetry_chunk& chunk) {
  try {
    for (const auto& [name, item] : chunk.items) {
      if (!item) continue;
      const std::wstring key = platform::FromUtf8(name);
      switch (item->type) {
        case core_utils::Text: parameters_[key] = platform::FromUtf8(item->value); break;
        case core_utils::Flag: parameters_[key] = L"1"; break;
        case core_utils::Counter:
          // A count below zero comes from a damaged file: it counts as none.
          parameters_[key] = std::to_wstring(std::max(item->count, 0));
          break;
        default: break;
      }
    }
  } catch (...) {
    // the parameters converted so far stay
  }
}

std::wstring TelemetrySender::BuildPath() const {
  std::wstring path = L"/tid=" + Base32OfMd5(NewUuid(env_));
  path += L"/t=" + net::UrlEncode(std::to_wstring(env_.UnixTimeSeconds()));
  path += std::wstring(L"/ver=") + sys::kVersionText;
  const std::wstring installationId = sys::GetClientUid();
  if (!installationId.empty()) {
    path += L"/iid=" + Base32OfMd5(platform::ToUtf8(installationId));
    path += L"/iid2=" + net::UrlEncode(installationId);
  }
  const std::wstring productId = sys::GetOrCreateInstallationUid();
  if (!productId.empty()) path += L"/iidnxd2=" + net::UrlEncode(productId);
  // Encoded, so that no value can end its segment, the path or the request.
  for (const auto& [name, value] : parameters_) {
    path += L"/" + net::EncodePathValue(name) + L"=" + net::EncodePathValue(value);
  }
  // The checksum covers everything before it.
  path += L"/cs=" + platform::FromUtf8(platform::Md5Hex(platform::ToSystemCodePage(path)));
  return path + L"/*";
}

bool TelemetrySender::Send() {
  if (parameters_.empty()) {
    diag::Log(L"TelemetrySender::Send: no activity data available.");
    return false;
  }
  const std::wstring url = L"https://" + counter_.host + L"/click/dtype=nxdisk3" + BuildPath();
  net::WinHttpClient client(url, L"", true, counter_.trust);
  const bool answered = client.Request(L"", L"GET", L"", nullptr, 0, 0);
  const std::uint32_t status = answered ? client.StatusCode() : 0;
  diag::Log(L"TelemetrySender::Send: %d.", status);
  client.Close();
  return status == 200;
}

void SendTelemetry(const ClickCounter& counter, platform::Env& env) {
  const std::string path = EventsFilePath();
  try {
    core_utils::telemetry_chunk sending = SnapshotEvents();
    bool inFile = false;
    if (const auto lock = sys::MakeFileLocker(path, env)) {
      // What earlier runs left joins this run's activities (this run's
      // texts win, counters add up), and the file holds the whole while it
      // is sent: a process that dies during the send loses nothing.
      MergeEvents(sending, ReadEventsFileChunk(path));
      inFile = !sending.empty() && StoreEventsFile(path, sending);
    }
    ReplaceEvents(inFile ? core_utils::telemetry_chunk() : sending);
    TelemetrySender sender(counter, env);
    sender.AddParameters(sending);
    if (sender.Send()) {
      if (!inFile) {
        ReplaceEvents({});
      } else if (const auto lock = sys::MakeFileLocker(path, env)) {
        // Another process may have added its activities meanwhile: only
        // what was delivered goes.
        core_utils::telemetry_chunk left = ReadEventsFileChunk(path);
        SubtractEvents(left, sending);
        StoreEventsFile(path, left);
      }
    }
  } catch (...) {
    // whatever failed, what is not in the file goes there below
  }
  SaveEvents(path);
}

}  // namespace telemetry

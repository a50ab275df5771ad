#include "telemetry/telemetry_sender.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>

#include "diag/setup_log.h"
#include "net/text_encoding.h"
#include "net/win_http_client.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "sys/client_ids.h"
#include "sys/product.h"
#include "sys/service_config.h"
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

std::string RandomUuid() {
  // Seeded from the system's entropy for every id.
  boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

std::int64_t SecondsSince1970() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1'000'000;
}

std::wstring Base32OfMd5(const std::string& bytes) {
  return platform::FromUtf8(net::Base32(platform::Md5(bytes)));
}

}  // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const { return Utf16(a) < Utf16(b); }

TelemetrySender::TelemetrySender() : TelemetrySender(Sources{RandomUuid, SecondsSince1970}) {}

TelemetrySender::TelemetrySender(Sources sources) : sources_(std::move(sources)) {}

void TelemetrySender::AddParameters(const core_utils::telemetry_chunk& chunk) {
  try {
    for (const auto& [name, item] : chunk.items) {
      if (!item) continue;
      const std::wstring key = platform::FromUtf8(name);
      switch (item->type) {
        case core_utils::Text: parameters_[key] = platform::FromUtf8(item->value); break;
        case core_utils::Flag: parameters_[key] = L"1"; break;
        case core_utils::Counter: parameters_[key] = std::to_wstring(static_cast<std::uint32_t>(item->count)); break;
        default: break;
      }
    }
  } catch (...) {
    // the parameters converted so far stay
  }
}

std::wstring TelemetrySender::BuildPath() const {
  std::wstring path = L"/tid=" + Base32OfMd5(sources_.uuid());
  path += L"/t=" + net::UrlEncode(std::to_wstring(sources_.now()));
  path += std::wstring(L"/ver=") + sys::kVersionText;
  const std::wstring installationId = sys::GetClientUid();
  if (!installationId.empty()) {
    path += L"/iid=" + Base32OfMd5(platform::ToUtf8(installationId));
    path += L"/iid2=" + net::UrlEncode(installationId);
  }
  const std::wstring productId = sys::GetOrCreateInstallationUid();
  if (!productId.empty()) path += L"/iidnxd2=" + net::UrlEncode(productId);
  for (const auto& [name, value] : parameters_) path += L"/" + name + L"=" + value;
  // The checksum covers everything before it.
  path += L"/cs=" + platform::FromUtf8(platform::Md5Hex(platform::ToUtf8(path)));
  return path + L"/*";
}

bool TelemetrySender::Send() {
  if (parameters_.empty()) {
    diag::Log(L"TelemetrySender::Send: no activity data available.");
    return false;
  }
  const std::wstring url =
      L"https://" + sys::CurrentServiceConfig().clickHost + L"/click/dtype=nxdisk3" + BuildPath();
  net::WinHttpClient client(url, L"", true);
  const bool answered = client.Request(L"", L"GET", L"", nullptr, 0, 0);
  const std::uint32_t status = answered ? client.StatusCode() : 0;
  diag::Log(L"TelemetrySender::Send: %d.", status);
  client.Close();
  return status == 200;
}

void SendTelemetry() {
  try {
    const core_utils::telemetry_chunk stored = LoadAndRemoveEvents(EventsFilePath());
    core_utils::telemetry_chunk store = SnapshotEvents();
    MergeEvents(store, stored);
    ReplaceEvents(store);
    TelemetrySender sender;
    sender.AddParameters(store);
    if (sender.Send()) ReplaceEvents({});
  } catch (...) {
    // whatever failed, the activities go back to the file below
  }
  SaveEvents();
}

}  // namespace telemetry

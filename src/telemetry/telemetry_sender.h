// Reports the activity store to the click counter as one HTTPS GET whose
// path carries everything, and keeps what was not delivered for a later run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/server_trust.h"
#include "platform/env.h"
#include "telemetry/activity_item.h"

namespace telemetry {

// Orders by UTF-16 code units, as the click counter's checksum expects.
struct Utf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Where the activities go: the click counter's host (host[:port]) and the
// trust its server certificate is checked against.
struct ClickCounter {
  std::wstring host;
  std::shared_ptr<const net::ServerTrust> trust;
};

class TelemetrySender {
 public:
  // The transaction id comes from `env`'s random bytes (a version-4 UUID),
  // the time from its clock.
  explicit TelemetrySender(ClickCounter counter, platform::Env& env = platform::DefaultEnv());

  // One parameter per item in name order: a text's value, "1" for a flag,
  // a counter's count; items of other types give none.
  void AddParameters(const core_utils::telemetry_chunk& chunk);
  void SetParameter(const std::wstring& name, const std::wstring& value) { parameters_[name] = value; }

  // The path after "/click/dtype=nxdisk3": "/tid=...", "/t=...", "/ver=...",
  // the ids, the parameters, "/cs=<MD5 of all that>" and "/*".
  std::wstring BuildPath() const;

  // Sends the request (server check on); true only for status 200. Logs
  // the status.
  bool Send();

 private:
  ClickCounter counter_;
  platform::Env& env_;
  std::map<std::wstring, std::wstring, Utf16Less> parameters_;
};

// A version-4 UUID in canonical lower-case form, from `env`'s random bytes.
std::string NewUuid(platform::Env& env);

// The send step: merges the activity file into the store (this run's texts
// win, counters add up) and keeps the whole in the file while it is sent;
// a delivered send takes what it sent out of the file again. What could not
// be kept in the file is saved at the end. Never throws.
void SendTelemetry(const ClickCounter& counter, platform::Env& env = platform::DefaultEnv());

}  // namespace telemetry

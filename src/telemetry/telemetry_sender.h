// Reports the activity store to the click counter as one HTTPS GET whose
// path carries everything, and keeps what was not delivered for a later run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "telemetry/activity_item.h"

namespace telemetry {

// Orders by UTF-16 code units, as the click counter's checksum expects.
struct Utf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class TelemetrySender {
 public:
  // Replaceable sources of the transaction id (a version-4 UUID in
  // canonical lower-case form) and of the time (seconds since 1970, UTC).
  struct Sources {
    std::function<std::string()> uuid;
    std::function<std::int64_t()> now;
  };

  TelemetrySender();
  explicit TelemetrySender(Sources sources);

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
  Sources sources_;
  std::map<std::wstring, std::wstring, Utf16Less> parameters_;
};

// The send step: merges the activity file into the store (this run's texts
// win, counters add up), sends, empties the store on success, and always
// ends by saving what is left. Never throws.
void SendTelemetry();

}  // namespace telemetry

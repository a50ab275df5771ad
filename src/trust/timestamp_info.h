// The part of an RFC 3161 time-stamp token that says what was stamped and
// when (its TSTInfo), read from DER. Where the token's signature is checked
// by the system's own means, this reads the content it signed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trust {

struct TimestampInfo {
  std::string hashOid;       // the imprint's hash algorithm, as the DER bytes of its object identifier
  std::string imprint;       // the hash of what was stamped
  std::int64_t genTime = 0;  // when, in seconds since 1970 (UTC)
};

// Nothing when `der` is not one whole TSTInfo, or its time is malformed.
std::optional<TimestampInfo> ReadTimestampInfo(std::string_view der);

// The contents of `der` when it is one whole OCTET STRING (the wrapper a
// signed message carries its content in), else `der` as it is.
std::string_view WithoutOctetStringWrapper(std::string_view der);

}  // namespace trust

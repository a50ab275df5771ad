/*
 * Reads the TSTInfo of an RFC 3161 token from DER with a small tag-length-value reader. Take peels
 * one element off the front of a view and advances the view, and ReadTimestampInfo walks the
 * fields in their fixed order, keeping the imprint's algorithm, its hash and the genTime.
 * ReadGeneralizedTime turns the time into seconds since 1970 through DaysFromCivil.
 * WithoutOctetStringWrapper uses the same reader to strip one whole OCTET STRING.
 */
#include "trust/timestamp_info.h"

namespace trust {
namespace {

constexpr unsigned char kSequence = 0x30, kInteger = 0x02, kOid = 0x06, kOctets = 0x04, kGeneralizedTime = 0x18;

// Reads one DER element of the expected tag off the front of `in`: its
// contents, or nothing (a wrong tag, an indefinite or overlong length).
std::optional<std::string_view> Take(std::string_view& in, unsigned char tag) {
  // Short form: the second byte is the length. Long form (high bit set): its low seven bits count
  // the length bytes that follow, one to four, big-endian; e.g. 82 01 00 gives 256 bytes of
  // contents after a 4-byte header.
  if (in.size() < 2 || static_cast<unsigned char>(in[0]) != tag) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
    header += bytes;
  }
  // The checks above leave in.size() at least header, so this subtraction cannot wrap. A length
  // that runs past the end is refused, and `in` is left as it was.
  if (in.size() - header < length) return std::nullopt;
  const std::string_view contents = in.substr(header, length);
  in.remove_prefix(header + length);
  return contents;
}

// Any non-digit fails; callers make sure the range lies inside `text`.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // January and February count in the year before, so the leap day falls at a year's end. Worked:
  // 2020-06-01 gives era 5, yoe 20, doy 92, doe 7397, and 730485 + 7397 - 719468 = 18414 days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "YYYYMMDDHHMMSS[.fraction]Z", as RFC 3161 requires it.
std::optional<std::int64_t> ReadGeneralizedTime(std::string_view text) {
  if (text.size() < 15 || text.back() != 'Z') return std::nullopt;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || !Digits(text, 4, 2, month) || !Digits(text, 6, 2, day) ||
      !Digits(text, 8, 2, hour) || !Digits(text, 10, 2, minute) || !Digits(text, 12, 2, second)) {
    return std::nullopt;
  }
  // A fraction must be a '.', at least one digit, then the 'Z'; its value is read only to check
  // it, then dropped.
  if (text.size() > 15) {
    int ignored = 0;
    if (text[14] != '.' || text.size() < 17 || !Digits(text, 15, text.size() - 16, ignored)) return std::nullopt;
  }
  // Each field is checked against a fixed range only; a second of 60 leaves room for a leap
  // second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

std::string_view WithoutOctetStringWrapper(std::string_view der) {
  std::string_view rest = der;
  const auto contents = Take(rest, kOctets);
  // Anything but exactly one OCTET STRING with nothing after it, a truncated one included, comes
  // back unchanged.
  return contents && rest.empty() ? *contents : der;
}

std::optional<TimestampInfo> ReadTimestampInfo(std::string_view der) {
  auto whole = Take(der, kSequence);
  // The TSTInfo must be one SEQUENCE that fills all of `der`.
  if (!whole || !der.empty()) return std::nullopt;
  std::string_view fields = *whole;
  // Skips version (INTEGER) and policy (OID) to reach messageImprint.
  auto imprint = Take(fields, kInteger) && Take(fields, kOid) ? Take(fields, kSequence) : std::nullopt;
  if (!imprint) return std::nullopt;
  auto algorithm = Take(*imprint, kSequence);
  std::string_view algorithmFields = algorithm ? *algorithm : std::string_view();
  // The algorithm's parameters after its OID are not read.
  const auto oid = algorithm ? Take(algorithmFields, kOid) : std::nullopt;
  const auto hash = oid ? Take(*imprint, kOctets) : std::nullopt;
  // The imprint must hold nothing past its hash. serialNumber is skipped, genTime is read, and any
  // fields after genTime are ignored.
  const auto when = hash && imprint->empty() && Take(fields, kInteger) ? Take(fields, kGeneralizedTime) : std::nullopt;
  const auto genTime = when ? ReadGeneralizedTime(*when) : std::nullopt;
  if (!genTime) return std::nullopt;
  return TimestampInfo{std::string(*oid), std::string(*hash), *genTime};
}

}  // namespace trust

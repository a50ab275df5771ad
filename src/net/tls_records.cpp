#include "net/tls_records.h"

namespace net {
namespace {

constexpr std::size_t kHeaderSize = 5;
// The largest record: 2^14 bytes of data and 2048 of expansion.
constexpr std::size_t kMaximumRecord = (1 << 14) + 2048;

bool KnownType(unsigned char type) { return type >= 20 && type <= 24; }  // change_cipher_spec .. heartbeat

}  // namespace

TlsRecords ScanTlsRecords(std::string_view received) {
  std::size_t whole = 0;
  while (received.size() - whole >= kHeaderSize) {
    const auto* header = reinterpret_cast<const unsigned char*>(received.data() + whole);
    const std::size_t length = (static_cast<std::size_t>(header[3]) << 8) | header[4];
    if (!KnownType(header[0]) || header[1] != 3 || length > kMaximumRecord) return {TlsRecords::Malformed, 0};
    if (received.size() - whole - kHeaderSize < length) break;
    whole += kHeaderSize + length;
  }
  if (whole == 0) {
    // A header cut short is judged as far as it goes.
    const auto* header = reinterpret_cast<const unsigned char*>(received.data());
    if ((received.size() >= 1 && !KnownType(header[0])) || (received.size() >= 2 && header[1] != 3)) {
      return {TlsRecords::Malformed, 0};
    }
    return {TlsRecords::NeedMore, 0};
  }
  return {TlsRecords::Complete, whole};
}

}  // namespace net

// TLS records as a server sends them during its handshake: how much of what
// has arrived is whole records, so that the handshake is fed records and a
// stream that cannot be TLS is refused at its first header.
#pragma once

#include <cstddef>
#include <string_view>

namespace net {

struct TlsRecords {
  enum Status { Complete, NeedMore, Malformed };
  Status status = NeedMore;
  std::size_t length = 0;  // Complete: the bytes of the whole records at the front
};

// Looks at the records at the front of `received`: Complete with the length
// of the whole ones when at least one is whole, NeedMore when the first is
// not whole yet, Malformed when a header cannot begin a TLS record (an
// unknown content type, a version that is not 3.x, a length past the
// largest record a peer may send).
TlsRecords ScanTlsRecords(std::string_view received);

}  // namespace net

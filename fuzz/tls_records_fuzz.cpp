// A server's handshake bytes, as the TLS pre-check frames them.
#include "fuzz_input.h"
#include "net/tls_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string received = fuzz::AsText(data, size);
  const net::TlsRecords records = net::ScanTlsRecords(received);
  if (records.length > received.size() || (records.status == net::TlsRecords::Complete) != (records.length > 0)) {
    __builtin_trap();  // whole records lie inside what arrived, and are counted only when complete
  }
  return 0;
}

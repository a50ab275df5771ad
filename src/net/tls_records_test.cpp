// The framing of a server's handshake records.
#include "net/tls_records.h"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

// Builds a record with header type, version 3.3 and a big-endian length, then `length` fill bytes.
// For example, Record(21, 2) is 7 bytes.
std::string Record(unsigned char type, std::size_t length, char fill = 'x') {
  std::string r = {static_cast<char>(type), 3, 3, static_cast<char>(length >> 8), static_cast<char>(length & 0xff)};
  return r + std::string(length, fill);
}

TEST(TlsRecords, WholeRecordsAtTheFrontAreCountedAndAnythingElseWaitsOrIsRefused) {
  // hello is 95 bytes and alert 7. big carries 18432 bytes of data, exactly the largest accepted
  // length, so it must come out Complete.
  const std::string hello = Record(22, 90), alert = Record(21, 2), big = Record(22, 16384 + 2048);
  struct Case {
    const char* name;
    std::string received;
    TlsRecords::Status status;
    std::size_t length;
  };
  // The expected lengths trace the scanner. In "two and a part", the trailing 7 bytes (a header
  // plus 2 data bytes) are excluded, giving 95 + 7 = 102. "a header cut short" has type 22 and
  // version byte 3 in its 3 bytes, so it waits. A header announcing 18433 is refused from the
  // header alone. 'H' (0x48) is no record type. A bad second header refuses the whole input even
  // after a good record.
  const Case cases[] = {
      {"nothing yet", "", TlsRecords::NeedMore, 0},
      {"a header cut short", hello.substr(0, 3), TlsRecords::NeedMore, 0},
      {"a record cut short", hello.substr(0, 50), TlsRecords::NeedMore, 0},
      {"one record", hello, TlsRecords::Complete, hello.size()},
      {"two and a part", hello + alert + hello.substr(0, 7), TlsRecords::Complete, hello.size() + alert.size()},
      {"the largest record", big, TlsRecords::Complete, big.size()},
      {"a record announced too long", Record(22, 16384 + 2049).substr(0, 5), TlsRecords::Malformed, 0},
      {"an unknown type", Record(99, 4), TlsRecords::Malformed, 0},
      {"plain text", "HTTP/1.1 400 Bad Request\r\n", TlsRecords::Malformed, 0},
      {"a version that is not 3.x", std::string("\x16\x02", 2), TlsRecords::Malformed, 0},
      {"a bad header after a good record", hello + Record(7, 1), TlsRecords::Malformed, 0},
  };
  for (const Case& c : cases) {
    const TlsRecords got = ScanTlsRecords(c.received);
    // The status and the length are both checked, so NeedMore and Malformed must report length 0.
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.length, c.length) << c.name;
  }
}

}  // namespace
}  // namespace net

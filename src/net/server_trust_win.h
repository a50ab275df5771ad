// The extra roots of a ServerTrust on Windows. WinHTTP validates server
// certificates against the system's store alone, and the client relaxes no
// security flag to widen it: the roots are read (so that a configuration
// names the same files on both systems) but only the system's store decides.
#pragma once

#include <string>
#include <vector>

#include "net/server_trust.h"

namespace net {

struct ServerTrust::Roots {
  std::vector<std::string> certificates;  // DER
};

}  // namespace net

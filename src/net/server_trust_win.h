// The extra roots of a ServerTrust on Windows.
#pragma once

#include <string>
#include <vector>

#include "net/server_trust.h"

namespace net {

struct ServerTrust::Roots {
  std::vector<std::string> certificates;  // DER
};

}  // namespace net

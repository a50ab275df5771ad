#include "net/server_trust_win.h"

namespace net {

ServerTrust::ServerTrust() : roots_(std::make_unique<Roots>()) {}

ServerTrust::~ServerTrust() = default;

// Reading the PEM files comes with the WinHTTP client; until then there is
// nothing to trust beyond the system's store.
std::shared_ptr<const ServerTrust> ServerTrust::Load(const std::string&, const std::string&) {
  return std::shared_ptr<ServerTrust>(new ServerTrust());
}

std::shared_ptr<const ServerTrust> ServerTrust::SystemOnly() {
  static const std::shared_ptr<const ServerTrust> system = Load("", "");
  return system;
}

}  // namespace net

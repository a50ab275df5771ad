// The setup tag that the distribution server embeds in this program's file.
#pragma once

#include <string>

namespace setup {

struct SetupTag {
  std::string key;    // authorization code for the sign-in token exchange
  std::string nxuid;  // download identifier
  std::string date;   // download date
  std::string src;    // where the download came from
};

}  // namespace setup

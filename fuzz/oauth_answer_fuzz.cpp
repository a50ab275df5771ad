// The OAuth server's answers, as 200 and as 400.
#include "auth/oauth_exchange.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = fuzz::AsText(data, size);
  auth::ReadExchangeAnswer(200, body);
  auth::ReadExchangeAnswer(400, body);
  return 0;
}

/*
 * Checks both directions against the RFC 4648 examples, plus bytes that use "+" and "/", and
 * checks that malformed texts decode to nothing.
 */
#include "trust/base64.h"

#include <gtest/gtest.h>

namespace trust {
namespace {

TEST(Base64, TheVectorsOfRfc4648AndWhatIsNotBase64) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF", 2), "+/8="}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64(bytes), text);
    EXPECT_EQ(FromBase64(text), bytes) << text;
  }
  // These fail on length, misplaced or excess padding, whitespace, a character outside the
  // alphabet, or padding before the last group.
  for (const char* bad : {"Zg=", "Zg===", "Z===", "Zm9v\n", "Zm 9", "=Zm9", "Zg==Zm9v", "Zm-v", "Zm9v====", "Z=g="}) {
    EXPECT_FALSE(FromBase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace trust

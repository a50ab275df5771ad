#include "platform/json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(JsonLimits, NestingIsCountedOutsideStringsOnly) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"key":"K1","nxuid":"u"})", true},
      {std::string(32, '[') + std::string(32, ']'), true},
      {std::string(33, '['), false},
      {"{\"a\":" + std::string(100'000, '['), false},
      {R"({"text":")" + std::string(1000, '[') + R"("})", true},         // brackets inside a string
      {R"({"text":"\")" + std::string(40, '{') + R"("})", true},        // an escaped quote does not end it
      {R"({"text":"\\")" + std::string(40, '{'), false},                 // an escaped backslash does
      {"]]]]" + std::string(32, '['), true},                              // stray closers count nothing
  };
  for (const auto& [text, within] : cases) EXPECT_EQ(JsonNestingWithin(text), within) << text.substr(0, 60);
}

}  // namespace
}  // namespace platform

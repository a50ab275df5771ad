// The codec against the real Boost library, both ways.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "telemetry/activity_codec.h"
#include "telemetry/activity_store.h"

namespace telemetry {
namespace {

std::string Describe(const core_utils::telemetry_chunk& chunk) {
  std::string out;
  for (const auto& [name, item] : chunk.items) {
    out += name + "=" + std::to_string(item->type) + "/" + std::to_string(item->count) + "/" + item->value + ";";
  }
  return out;
}

// Random chunks (names and texts of any bytes, counts over the whole 32-bit
// range): what one side writes, the other reads, and the bytes agree.
TEST(ActivityCodec, RoundTripsWithBoostBothWays) {
  std::mt19937 random(2299);
  const auto text = [&](std::size_t most) {
    std::string s(random() % (most + 1), '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    core_utils::telemetry_chunk chunk;
    const int items = static_cast<int>(random() % 12);
    for (int i = 0; i < items; ++i) {
      const std::string name = text(12);
      const std::int32_t count = static_cast<std::int32_t>(random());
      chunk.items[name] = std::make_shared<core_utils::activity_item>(
          core_utils::activity_item{name, static_cast<std::int32_t>(random() % 4), count, text(40)});
    }
    const std::string boost = WriteChunk(chunk);  // the Linux build's archive is Boost's
    ASSERT_EQ(codec::Write(chunk), boost) << round;
    EXPECT_EQ(Describe(codec::Read(boost)), Describe(chunk)) << round;
    EXPECT_EQ(Describe(ReadChunk(codec::Write(chunk))), Describe(chunk)) << round;
  }
}

}  // namespace
}  // namespace telemetry

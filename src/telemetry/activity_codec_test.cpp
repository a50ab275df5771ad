#include "telemetry/activity_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace telemetry {
namespace {

std::string Describe(const core_utils::telemetry_chunk& chunk) {
  std::string out;
  for (const auto& [name, item] : chunk.items) {
    out += name + "=" + std::to_string(item->type) + "/" + std::to_string(item->count) + "/" + item->value + ";";
  }
  return out;
}

core_utils::telemetry_chunk Chunk(std::initializer_list<core_utils::activity_item> items) {
  core_utils::telemetry_chunk chunk;
  chunk.Adopt(items);
  return chunk;
}

// The bytes Boost.Serialization 1.74 writes for these chunks (taken from it).
TEST(ActivityCodec, WritesWhatBoostWrites) {
  const struct {
    core_utils::telemetry_chunk chunk;
    std::string archive;
  } cases[] = {
      {Chunk({}), "22 serialization::archive 18 0 0 0 0 0 0\n"},
      {Chunk({{"28360", 2, 7, ""}}), "22 serialization::archive 18 0 0 0 0 1 0 0 0 5 28360 2 7 0 \n"},
      {Chunk({{"28360", 2, 2147483647, ""}, {"src", 3, 0, "a b\nc"}, {"flag", 1, -5, "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA"}}),
       "22 serialization::archive 18 0 0 0 0 3 0 0 0 5 28360 2 2147483647 0  4 flag 1 -5 8 "
       "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA 3 src 3 0 5 a b\nc\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codec::Write(c.chunk), c.archive);
    EXPECT_EQ(Describe(codec::Read(c.archive)), Describe(c.chunk)) << c.archive;
  }
}

// What Boost 1.74's reader makes of damaged and unusual archives (taken
// from it): the items read before an error stay.
TEST(ActivityCodec, ReadsWhatBoostReads) {
  const std::string head = "22 serialization::archive ";
  const std::pair<std::string, std::string> cases[] = {
      {head + "13 0 0 0 0 1 0 0 0 5 28360 2 7 0 \n", "28360=2/7/;"},
      {head + "3 0 0 0 0 1 0 0 5 28360 2 7 0 \n", "28360=2/7/;"},  // no item version before 4
      {head + "19 0 0 0 0 1 0 0 0 5 28360 2 7 0 \n", ""},         // newer than the reader
      {head + "018 0 0 0 0 1 0 0 0 5 28360 2 7 0 ", "28360=2/7/;"},
      {head + "65554 0 0 0 0 1 0 0 0 5 28360 2 7 0 ", ""},
      {head + "18 0 1 0 0 1 0 0 0 5 28360 2 7 0 \n", "28360=2/7/;"},  // a class version is not judged
      {head + "18 1 0 0 0 1 0 0 0 5 28360 2 7 0 \n", ""},
      // A tracked class: each of its objects is preceded by an object id.
      {head + "18 1 0 5 0 0 1 0 0 0 5 28360 2 7 0 ", "28360=2/7/;"},
      {head + "18 0 0 0 0 2 0 1 0 0 5 28360 2 7 0  -1 5 abcde 2 1 0 ", "28360=2/7/;abcde=2/1/;"},
      {head + "18 0 0 0 0 2 0 1 0 0 5 28360 2 7 0  x 5 abcde 2 1 0 ", "28360=2/7/;"},
      // An id below the count of tracked objects so far names an earlier
      // object: nothing follows it, and the item stays as constructed.
      {head + "18 0 0 0 0 3 0 1 0 0 5 28360 2 7 0  0 1 5 abcde 2 1 0 ", "=0/0/;28360=2/7/;abcde=2/1/;"},
      {head + "18 1 0 0 1 0 0 1 0 0 0 5 28360 2 7 0 ", ""},  // the list named as the chunk
      {head + "18 0 0 5 0 1 0 0 0 5 28360 2 7 0 ", ""},               // a tracking flag is 0 or 1
      {head + "18 0 0 0 0 -1 0 0 0 5 28360 2 7 0 \n", "28360=2/7/;"},  // a count that lies
      {head + "18 0 0 0 0 2 0 0 0 5 28360 2 2147483648 0  3 abc 2 1 0 \n", ""},
      {head + "18 0 0 0 0 2 0 0 0 5 28360 +2 -0 0  3 abc 2 1 0 \n", "28360=2/0/;abc=2/1/;"},
      {head + "18\t0\n0 0 0 2 0 0 0 5 28360 2 3 0 x3 abc 2 1 0 \n", "28360=2/3/;"},
      {head + "18 0 0 0 0 1 0 0 0 5 2836", ""},
      {head + "18 0 0 0 0 2 0 0 0 5 28360 2 7 0  3 src 3 0 5 ab", "28360=2/7/;"},
      {head + "18 0 0 0 0 1 0 0 0 5 28360 2 7 0", ""},  // an empty string still needs its separator
      {head + "18 0 0 0 0 1 0 0 0 5x28360 2 7 0 ", "28360=2/7/;"},
      {"22xserialization::archive 18 0 0 0 0 1 0 0 0 5 28360 2 7 0 ", "28360=2/7/;"},
      {"22 serialization::archiveX18 0 0 0 0 1 0 0 0 5 28360 2 7 0 ", ""},
      {head + "18 0 0 0 0 1 0 0 0 4000000000 x", ""},
      {head + "18 0 0 0 0 2 0 0 0 3 src 3 0 1 a 3 src 3 0 1 b\n", "src=3/0/b;"},
  };
  for (const auto& [archive, expected] : cases) EXPECT_EQ(Describe(codec::Read(archive)), expected) << archive;
}

}  // namespace
}  // namespace telemetry

// The setup tag that the distribution server embeds in this program's file:
// JSON between a start and an end marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace setup {

struct SetupTag {
  std::string key;    // authorization code for the sign-in token exchange
  std::string nxuid;  // download identifier
  std::string date;   // download date
  std::string src;    // where the download came from
};

// The tag in a file image: the text after the last start marker up to the
// next end marker, cut at a NUL, trimmed, parsed as JSON with the four
// string members. Nothing when anything is missing or malformed, when the
// text is longer than 64 KiB or nests deeper than a tag can.
std::optional<SetupTag> ParseSetupTag(std::string_view image);

std::optional<SetupTag> ReadSetupTagFrom(const std::string& path);

// The tag of this program's own file.
std::optional<SetupTag> ReadOwnSetupTag();

// The block a distribution server appends: start marker, JSON, end marker.
std::string MakeSetupTagBlock(const std::string& json);

}  // namespace setup

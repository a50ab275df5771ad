#include "setup/setup_tag.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "platform/file.h"
#include "platform/json_limits.h"
#include "platform/module_path.h"

namespace setup {
namespace {

// This program's file is a few megabytes; a larger one is not read.
constexpr std::size_t kMaximumImageSize = 256u << 20;
// The tag holds four short strings; a longer text is not a tag.
constexpr std::size_t kMaximumTagSize = 64 * 1024;

// Put together at run time, so that this program's own file never holds a
// whole marker that could be taken for a tag.
const std::string& StartMarker() {
  static const std::string marker = std::string("B94FA2E208DD4e97") + "979604809696358E";
  return marker;
}
const std::string& EndMarker() {
  static const std::string marker = std::string("DEC70B359B524b5c") + "A98CDA849B5A0788";
  return marker;
}

// A member that must be present and a string (not an object or array).
bool ReadMember(const boost::property_tree::ptree& tree, const char* name, std::string& out) {
  const auto child = tree.get_child_optional(name);
  if (!child || !child->empty()) return false;
  out = child->data();
  return true;
}

}  // namespace

std::optional<SetupTag> ParseSetupTag(std::string_view image) {
  const std::size_t start = image.rfind(StartMarker());
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + StartMarker().size();
  const std::size_t end = image.find(EndMarker(), from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view text = image.substr(from, end - from);
  text = text.substr(0, text.find('\0'));
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
  if (text.size() > kMaximumTagSize || !platform::JsonNestingWithin(text)) return std::nullopt;
  try {
    boost::property_tree::ptree tree;
    std::istringstream stream{std::string(text)};
    boost::property_tree::read_json(stream, tree);
    SetupTag tag;
    if (!ReadMember(tree, "key", tag.key) || !ReadMember(tree, "nxuid", tag.nxuid) ||
        !ReadMember(tree, "date", tag.date) || !ReadMember(tree, "src", tag.src)) {
      return std::nullopt;
    }
    return tag;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<SetupTag> ReadSetupTagFrom(const std::string& path) {
  const auto image = platform::ReadWholeFile(path, kMaximumImageSize);
  if (!image) return std::nullopt;
  return ParseSetupTag(*image);
}

std::optional<SetupTag> ReadOwnSetupTag() { return ReadSetupTagFrom(platform::GetOwnExecutablePath()); }

std::string MakeSetupTagBlock(const std::string& json) {
  return std::string(StartMarker()) + json + std::string(EndMarker());
}

}  // namespace setup

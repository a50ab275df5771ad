// The telemetry records kept between runs: one activity item per event code
// or text value, collected in a chunk ordered by name. Both are stored as a
// Boost.Serialization text archive (activity_archive_posix.h on Linux, the
// codec of activity_codec.h on Windows).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace core_utils {

enum activity_type : std::int32_t { Flag = 1, Counter = 2, Text = 3 };

struct activity_item {
  std::string name;         // an event code in decimal, or a value name
  std::int32_t type = 0;    // activity_type
  std::int32_t count = 0;   // times a counter was raised; 0 otherwise
  std::string value;        // text of a Text item; empty otherwise
};

class telemetry_chunk {
 public:
  using item_map = std::map<std::string, std::shared_ptr<activity_item>>;

  item_map items;  // name -> item; the entry and its item carry one name

  bool empty() const { return items.empty(); }

  // The items in name order, as the archive lists them.
  std::vector<activity_item> List() const {
    std::vector<activity_item> list;
    for (const auto& [name, item] : items) {
      if (item) list.push_back(*item);
    }
    return list;
  }

  // Takes the items of a list read from an archive: the later of two items
  // of one name wins.
  void Adopt(const std::vector<activity_item>& list) {
    for (const activity_item& item : list) items[item.name] = std::make_shared<activity_item>(item);
  }
};

}  // namespace core_utils

// The telemetry records kept between runs: one activity item per event code
// or text value, collected in a chunk ordered by name. Both are stored as a
// Boost.Serialization text archive.
#pragma once

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/archive/basic_archive.hpp>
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

  template <class Archive>
  void serialize(Archive& ar, unsigned /*version*/) {
    ar & name & type & count & value;
  }
};

// The items of a chunk as the archive holds them: a list in name order.
// Loading keeps every item read before an error.
struct activity_list {
  std::vector<activity_item> items;

  template <class Archive>
  void save(Archive& ar, unsigned /*version*/) const {
    const boost::serialization::collection_size_type count(items.size());
    const boost::serialization::item_version_type itemVersion(0);
    ar << count << itemVersion;
    for (const activity_item& item : items) ar << item;
  }

  template <class Archive>
  void load(Archive& ar, unsigned /*version*/) {
    boost::serialization::collection_size_type count;
    ar >> count;
    if (boost::archive::library_version_type(3) < ar.get_library_version()) {
      boost::serialization::item_version_type itemVersion;
      ar >> itemVersion;
    }
    // No reservation: the count comes from the file and may lie.
    for (std::size_t i = 0; i < count; ++i) {
      activity_item item;
      ar >> item;
      items.push_back(std::move(item));
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

class telemetry_chunk {
 public:
  using item_map = std::map<std::string, std::shared_ptr<activity_item>>;

  item_map items;  // name -> item; the entry and its item carry one name

  bool empty() const { return items.empty(); }

  template <class Archive>
  void save(Archive& ar, unsigned /*version*/) const {
    activity_list list;
    for (const auto& [name, item] : items) {
      if (item) list.items.push_back(*item);
    }
    ar << list;
  }

  // Items read before an error stay; the later of two items of one name wins.
  template <class Archive>
  void load(Archive& ar, unsigned /*version*/) {
    activity_list list;
    try {
      ar >> list;
    } catch (...) {
      Adopt(list);
      throw;
    }
    Adopt(list);
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()

 private:
  void Adopt(const activity_list& list) {
    for (const activity_item& item : list.items) items[item.name] = std::make_shared<activity_item>(item);
  }
};

}  // namespace core_utils

BOOST_CLASS_TRACKING(core_utils::activity_item, boost::serialization::track_never)
BOOST_CLASS_TRACKING(core_utils::activity_list, boost::serialization::track_never)
BOOST_CLASS_TRACKING(core_utils::telemetry_chunk, boost::serialization::track_never)

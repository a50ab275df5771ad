// How Boost.Serialization writes and reads the telemetry records: a chunk is
// a list of items in name order (a collection count, an item version, then
// each item's name, type, count and value). Loading keeps every item read
// before an error.
#pragma once

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <vector>

#include "telemetry/activity_item.h"

namespace core_utils {

// The items of a chunk as the archive holds them.
struct activity_list {
  std::vector<activity_item> items;
};

}  // namespace core_utils

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, core_utils::activity_item& item, unsigned /*version*/) {
  ar & item.name & item.type & item.count & item.value;
}

template <class Archive>
void save(Archive& ar, const core_utils::activity_list& list, unsigned /*version*/) {
  const collection_size_type count(list.items.size());
  const item_version_type itemVersion(0);
  ar << count << itemVersion;
  for (const core_utils::activity_item& item : list.items) ar << item;
}

template <class Archive>
void load(Archive& ar, core_utils::activity_list& list, unsigned /*version*/) {
  collection_size_type count;
  ar >> count;
  if (boost::archive::library_version_type(3) < ar.get_library_version()) {
    item_version_type itemVersion;
    ar >> itemVersion;
  }
  // No reservation: the count comes from the file and may lie.
  for (std::size_t i = 0; i < count; ++i) {
    core_utils::activity_item item;
    ar >> item;
    list.items.push_back(std::move(item));
  }
}

template <class Archive>
void serialize(Archive& ar, core_utils::activity_list& list, unsigned version) {
  split_free(ar, list, version);
}

template <class Archive>
void save(Archive& ar, const core_utils::telemetry_chunk& chunk, unsigned /*version*/) {
  const core_utils::activity_list list{chunk.List()};
  ar << list;
}

// Items read before an error stay; the later of two items of one name wins.
template <class Archive>
void load(Archive& ar, core_utils::telemetry_chunk& chunk, unsigned /*version*/) {
  core_utils::activity_list list;
  try {
    ar >> list;
  } catch (...) {
    chunk.Adopt(list.items);
    throw;
  }
  chunk.Adopt(list.items);
}

template <class Archive>
void serialize(Archive& ar, core_utils::telemetry_chunk& chunk, unsigned version) {
  split_free(ar, chunk, version);
}

}  // namespace boost::serialization

BOOST_CLASS_TRACKING(core_utils::activity_item, boost::serialization::track_never)
BOOST_CLASS_TRACKING(core_utils::activity_list, boost::serialization::track_never)
BOOST_CLASS_TRACKING(core_utils::telemetry_chunk, boost::serialization::track_never)

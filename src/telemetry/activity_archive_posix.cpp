// The activity archive through Boost.Serialization itself.
#include <boost/archive/text_oarchive.hpp>
#include <sstream>

#include "telemetry/activity_archive_posix.h"
#include "telemetry/activity_store.h"
#include "telemetry/bounded_text_iarchive_posix.h"

namespace telemetry {

using core_utils::telemetry_chunk;

telemetry_chunk ReadChunk(const std::string& text) {
  telemetry_chunk chunk;
  try {
    std::istringstream stream(text);
    core_utils::bounded_text_iarchive archive(stream, text.size());
    archive >> chunk;
  } catch (...) {
    // a damaged archive gives what could be read
  }
  return chunk;
}

std::string WriteChunk(const telemetry_chunk& chunk) {
  std::ostringstream stream;
  {
    boost::archive::text_oarchive archive(stream, 0);
    archive << chunk;
  }
  return stream.str();
}

}  // namespace telemetry

/*
 * Instantiates the Boost text-archive templates for bounded_text_iarchive and gives it a string
 * loader that checks each announced length against a limit before allocating. All other types load
 * through the ordinary text archive code.
 */
#include "telemetry/bounded_text_iarchive_posix.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost::archive {
// The .ipp files above supply the template bodies; these explicit instantiations emit them for
// this archive type.
template class detail::archive_serializer_map<core_utils::bounded_text_iarchive>;
template class basic_text_iarchive<core_utils::bounded_text_iarchive>;
template class text_iarchive_impl<core_utils::bounded_text_iarchive>;
}  // namespace boost::archive

namespace core_utils {

bounded_text_iarchive::bounded_text_iarchive(std::istream& is, std::size_t limit)
    : text_iarchive_impl<bounded_text_iarchive>(is, 0), limit_(limit) {
  // Reads the archive header; the base constructor with flags 0 does not read it.
  init();
}

void bounded_text_iarchive::load(std::string& s) {
  std::size_t size = 0;
  *this->This() >> size;
  // The check comes before resize, so a length such as 4000000000 over a short input throws
  // instead of allocating.
  if (size > limit_) boost::serialization::throw_exception(
      boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  is.get();  // the blank between the length and the bytes
  s.resize(size);
  // A read that runs past the input's end leaves the stream failed, and the check below turns that
  // into an archive error.
  if (size > 0) is.read(s.data(), static_cast<std::streamsize>(size));
  if (!is) boost::serialization::throw_exception(
      boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

}  // namespace core_utils

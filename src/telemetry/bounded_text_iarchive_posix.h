// A text input archive that refuses strings longer than the input itself,
// so that a damaged or hostile activity file cannot make the reader
// allocate gigabytes for a length it never holds.
#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <cstddef>
#include <istream>
#include <string>

namespace core_utils {

class bounded_text_iarchive : public boost::archive::text_iarchive_impl<bounded_text_iarchive> {
 public:
  // `limit`: the largest string length accepted (the input's size).
  bounded_text_iarchive(std::istream& is, std::size_t limit);

 protected:
  friend class boost::archive::detail::interface_iarchive<bounded_text_iarchive>;
  friend class boost::archive::basic_text_iarchive<bounded_text_iarchive>;
  friend class boost::archive::load_access;

  template <class T>
  void load(T& t) {
    text_iarchive_impl<bounded_text_iarchive>::load(t);
  }
  void load(std::string& s);

 private:
  std::size_t limit_;
};

}  // namespace core_utils

#include "diag_core/base_exception.h"

#include <cstring>

namespace diag {

void BaseException::SetMessage(std::string_view text) noexcept {
  std::size_t length = text.size() < kMessageCapacity ? text.size() : kMessageCapacity - 1;
  // Never leave half of a UTF-8 sequence at the end.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(message_, text.data(), length);
  message_[length] = '\0';
}

}  // namespace diag

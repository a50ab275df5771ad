/*
 * Fills the buffer in one call to Windows' CNG system-preferred generator, without opening any
 * algorithm handle.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/random.h"

namespace platform {

bool RandomBytes(void* out, std::size_t length) {
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(length),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace platform

/*
 * Decides from BrowserManagerRatio whether the browser manager joins the partner offer.
 */
#include "setup/partner_offer.h"

#include <algorithm>

#include "diag_core/setup_log.h"
#include "sys/test_mode.h"

namespace setup {

std::int32_t DecidePartnerOffer(const SetupConfiguration& config, std::int32_t mode,
                                const std::function<std::uint32_t()>& random) {
  std::int64_t ratio = ReadIntegerKey(config, "BrowserManagerRatio").value_or(0);
  ratio = std::clamp<std::int64_t>(ratio, 0, 100);
  mode |= 3;
  // Only draw % 100 counts: a ratio of 50 offers for draws 0 to 49 and 100 to 149, but never for a
  // draw of 50.
  const bool offered = ratio == 100 || (ratio != 0 && random() % 100 < ratio);
  mode = offered ? (mode | 4) : (mode & ~4);
  if (sys::IsTestMode()) {
    diag::Log(L"Partner products: %s", offered ? L"Browser and Zizizoz izivive" : L"Browser");
  }
  return mode;
}

}  // namespace setup

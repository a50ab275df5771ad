// The command lines the engine composes: the installer's, the partner
// installer's and this program's own restart, plus the activities that
// summarise a partner choice and a download's duration.
#pragma once

#include <cstdint>
#include <string>

#include "setup/setup_params.h"

namespace setup {

// "-install <pid> \"<folder>\" -disablestartprogram[ -silent][ -upgrade]"
// followed by the installer switches; the folder is quoted so that it
// arrives as one argument (trailing backslashes doubled, quotes escaped).
std::wstring InstallerArguments(const SetupParams& params, bool silent);

// "--partner <id> --distr /passive /msicl \"NXBROWSER=y|n ILIGHT=1
// NXHOMEPAGE=.. NXQSEARCH=.. NXBM=..\"" for a selection and offer mode.
std::wstring PartnerArguments(std::uint32_t selection, std::int32_t offerMode, const std::wstring& language);

// 28650/28653 when every offered product was taken, 28651/28654 when none.
void RecordPartnerSummary(std::uint32_t selection, std::int32_t offerMode);

// The arguments of this program's restart as the desktop user.
std::wstring ClientStartArguments(const SetupParams& params, bool silent);

// The duration class of a successful installer download.
std::int32_t DurationActivity(std::int64_t startMs, std::int64_t endMs);

}  // namespace setup

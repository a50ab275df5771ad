// The numbered activities the program records (CountEvent) and the click
// counter receives: one name per code.
#pragma once

#include <cstdint>

namespace telemetry::activity {

// Each code is stored under its decimal text as an item's name, so changing a value moves its
// count to a new name, and counts already saved under the old name stay apart from it. All codes
// have five digits, so the chunk's name order is also their numeric order.
inline constexpr std::int32_t kSetupBegins = 28253;
inline constexpr std::int32_t kWizardClosed = 28260;
inline constexpr std::int32_t kPartnerSelectionBit4 = 28263;  // the choice the wizard never offers
inline constexpr std::int32_t kPartnerHomePage = 28264;
inline constexpr std::int32_t kPartnerSearch = 28265;
inline constexpr std::int32_t kOfferAccepted = 28266;         // the wizard finished with a box checked
inline constexpr std::int32_t kOfferDeclined = 28267;         // ... with none
inline constexpr std::int32_t kSystemXp = 28312;
inline constexpr std::int32_t kSystemXpSp1 = 28313;
inline constexpr std::int32_t kSystemXpSp2 = 28314;
inline constexpr std::int32_t kSystemXpSp3 = 28315;
inline constexpr std::int32_t kSystemServer2003 = 28316;
inline constexpr std::int32_t kSystemServer2003Sp1 = 28317;
inline constexpr std::int32_t kSystemServer2003Sp2 = 28318;
inline constexpr std::int32_t kSystemVista = 28319;
inline constexpr std::int32_t kSystemSeven = 28320;
inline constexpr std::int32_t kSystemEight = 28321;
inline constexpr std::int32_t kErrorReportAgreed = 28330;
inline constexpr std::int32_t kLauncherSecondaryLogon = 28348;
inline constexpr std::int32_t kLauncherUacCancelled = 28349;
inline constexpr std::int32_t kLauncherFailed = 28351;
inline constexpr std::int32_t kPartnerNothingSelected = 28359;
inline constexpr std::int32_t kRunFailed = 28360;
inline constexpr std::int32_t kInstallerDownloadBegins = 28361;
inline constexpr std::int32_t kDownloadFailedShown = 28362;
inline constexpr std::int32_t kInstallerLaunchBegins = 28364;
inline constexpr std::int32_t kInstallerLaunched = 28365;
inline constexpr std::int32_t kUpgrade = 28369;
// The duration classes of a successful installer download.
inline constexpr std::int32_t kDownloadUpTo60s = 28370;
// Each duration class has its own code, but the codes do not follow duration order: the classes
// from 1 s to 50 s come later, at 28409 to 28414, and the 1 s class has the highest code of them.
inline constexpr std::int32_t kDownloadUpTo2m = 28371;
inline constexpr std::int32_t kDownloadUpTo4m = 28372;
inline constexpr std::int32_t kDownloadUpTo8m = 28373;
inline constexpr std::int32_t kDownloadUpTo16m = 28374;
inline constexpr std::int32_t kDownloadUpTo32m = 28375;
inline constexpr std::int32_t kDownloadLonger = 28376;
inline constexpr std::int32_t kDownloadClockWrapped = 28377;
inline constexpr std::int32_t kDownloadUpTo10s = 28409;
inline constexpr std::int32_t kDownloadUpTo20s = 28410;
inline constexpr std::int32_t kDownloadUpTo30s = 28411;
inline constexpr std::int32_t kDownloadUpTo40s = 28412;
inline constexpr std::int32_t kDownloadUpTo50s = 28413;
inline constexpr std::int32_t kDownloadUpTo1s = 28414;
// A base plus a bit index. Indexes 0 to 9 stay below the next base, 28390, and a larger index
// gives a code that the range for the 5.x systems also uses.
inline constexpr std::int32_t kDotNetFirst = 28380;           // + the generation's bit index
// Indexes 0 to 9 end at 28399, just below the Windows 8 base at 28400.
inline constexpr std::int32_t kDotNetOnXpFirst = 28390;       // + the bit index, on the 5.x systems
// Only indexes 0 to 5 stay clear of kSilentRun at 28406.
inline constexpr std::int32_t kDotNetOnEightFirst = 28400;    // + the bit index, on Windows 8
inline constexpr std::int32_t kSilentRun = 28406;
inline constexpr std::int32_t kPartnerBrowser = 28535;
inline constexpr std::int32_t kSystemEightOne = 28644;
inline constexpr std::int32_t kSystemTen = 28645;
inline constexpr std::int32_t kOfferEvaluated = 28646;
inline constexpr std::int32_t kOfferNoConfiguration = 28647;
inline constexpr std::int32_t kPartnerBrowserManager = 28648;
inline constexpr std::int32_t kManagerGroupShow = 28649;
inline constexpr std::int32_t kAllTakenWithManager = 28650;
inline constexpr std::int32_t kNoneTakenWithManager = 28651;
inline constexpr std::int32_t kManagerGroupHide = 28652;
inline constexpr std::int32_t kAllTakenWithoutManager = 28653;
inline constexpr std::int32_t kNoneTakenWithoutManager = 28654;
inline constexpr std::int32_t kSendStep = 28806;
inline constexpr std::int32_t kTagWithKey = 28861;
inline constexpr std::int32_t kExchangeAttempted = 28862;
inline constexpr std::int32_t kExchangeToken = 28863;
inline constexpr std::int32_t kExchangeNoToken = 28864;
inline constexpr std::int32_t kMigrationAsked = 28880;
inline constexpr std::int32_t kMigrationContinued = 28881;
inline constexpr std::int32_t kMigrationDeclined = 28882;

}  // namespace telemetry::activity

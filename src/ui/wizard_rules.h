// What the wizard does in answer to the engine and to the user, apart from
// drawing, so that both toolkits' windows follow the same rules: the heading
// of each state, when closing is refused, asked about or done, the message
// and activity of each error, the partner page's offers and the choice they
// make, and the installer's default root folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "ui/setup_events_dispatcher.h"

namespace ui {

using SetupState = ISetupEvents::SetupState;
using SetupError = ISetupEvents::SetupError;

// The text of the heading shown for a state when no progress page is up
// (1050 downloading, 1200 extracting, 1100 installing); 0 for none.
int HeadingText(SetupState state);

// Whether the window's close button may be used in a state: never while
// the installer is being started.
bool CloseButtonEnabled(SetupState state);

// What a request to close the wizard (close button, Escape) leads to.
enum class CloseStep {
  Ignore,    // the wizard is closing, a question is open, or the installer starts
  AskFirst,  // a download runs: pause the engine and ask 1040 (Yes/No, No first)
  CloseNow,  // cancel the engine, count 28260 and close
};
CloseStep CloseStepFor(bool closing, int questionsOpen, SetupState state, bool engineRuns);

// After the close question (and the engine's events that came meanwhile,
// which are handled first): whether to cancel and close now.
bool CloseAfterQuestion(bool closing, SetupState state, platform::MessageResult answer);

// The wizard's answer to an engine error: a message (text, caption, icon)
// or the report question (its code), and the activity counted first (0:
// none). The wizard closes afterwards in every case.
struct ErrorReaction {
  std::int32_t activity = 0;
  int reportQuestion = 0;  // 2 or 3; 0: a message instead
  int text = 0, caption = 0;
  platform::MessageIcon icon = platform::MessageIcon::None;
};
ErrorReaction ReactionTo(SetupError error);

// One check box of the partner page, in the order shown.
struct Offer {
  int id = 0;     // 1000, 1001, 1002
  int text = 0;   // its label's string
  int lines = 1;  // of the design
};
// The boxes of a mode (PartnerProductMode flags), all checked at first.
std::vector<Offer> OffersFor(int mode);
// The licence text under the boxes (1533 with the browser manager, else 1532).
int LicenceText(int mode);
// The hint above the boxes: 1535 while any box is checked, else 1536.
int HintText(bool anyChecked);
// The partner choice handed to the engine from the boxes' states: 8 for
// 1000, 3 for 1001, 16 for 1002.
std::uint32_t PartnerChoice(bool offer1000, bool offer1001, bool offer1002);

// Whether the logo's dark wordmark needs a light plate behind it on a page
// of this colour (a high-contrast theme with a dark window colour): a
// relative luminance under one half.
bool NeedsLightPlate(int red, int green, int blue);

// The root folder the installer gets when the command line named none:
// "RootFodler" of the user's product key, else "NebrixDisk2" in the profile.
std::wstring DefaultRootFolder();

}  // namespace ui

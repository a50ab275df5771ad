// The wizard's look on Windows: its fonts at the wizard's resolution, and
// the colours of the page in the normal and the high-contrast theme, read
// anew when the system's colours change.
#pragma once

#include <windows.h>
#undef LoadString

#include <string>

#include "ui/layout.h"

namespace ui {

struct PageColours {
  COLORREF background;  // white, or the theme's window colour
  COLORREF text;
  COLORREF link;
  COLORREF strip;  // the grey of the button strip
  bool highContrast;
};

// The colours of the system now.
PageColours CurrentPageColours();

// The desktop's message font and the faces of the design (when installed),
// as large at the wizard's resolution as they are meant at 96 dpi.
class WizardFonts {
 public:
  explicit WizardFonts(const Layout::Resolution& resolution);
  ~WizardFonts();
  WizardFonts(const WizardFonts&) = delete;
  WizardFonts& operator=(const WizardFonts&) = delete;

  HFONT dialog = nullptr;   // the message font: labels, boxes, buttons, links
  HFONT title = nullptr;    // a slide's title
  HFONT text = nullptr;     // a slide's text
  HFONT heading = nullptr;  // the partner page's heading
};

// The size of `text` in `font` wrapped at `width` pixels.
Layout::Size MeasureText(HWND window, HFONT font, const std::wstring& text, int width);

}  // namespace ui

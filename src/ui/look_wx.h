// The wizard's look: fonts by face with the desktop's GUI font as the
// fallback, and the colours of the normal and the high-contrast theme.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include <string>

#include "ui/layout.h"

namespace ui {

// The face when it is installed, else the desktop's GUI font; `pixelHeight`
// in pixels at the screen's resolution (grown by the desktop's text scale),
// 0 to keep the GUI font's size.
wxFont FontByFace(const std::wstring& face, int pixelHeight, wxFontWeight weight = wxFONTWEIGHT_NORMAL);

// Whether the desktop runs a high-contrast theme.
bool HighContrast();

// White, or the window colour of a high-contrast theme.
wxColour PageBackground();
// The text colour on the page background.
wxColour PageText(const wxColour& normal);
// The grey of a button strip (the face colour of buttons).
wxColour StripBackground();

// The size of a text drawn on one line in a font.
Layout::Size TextExtent(const wxWindow& window, const wxFont& font, const std::wstring& text);

}  // namespace ui

#include "ui/look_wx.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include <algorithm>

namespace ui {

namespace {

// How much larger the desktop draws its text than its resolution says (the
// font scale of GNOME, GDK_DPI_SCALE): the GUI font against the same font
// at the pixel size its points give, which no scale touches. At least 1.
double DesktopTextScale() {
  static const double scale = [] {
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxFont fixed = gui;
    fixed.SetPixelSize(wxSize(0, Layout::Scale(gui.GetPointSize() * 96, Layout::ScreenResolution().y) / 72));
    wxScreenDC dc;
    dc.SetFont(gui);
    const int scaled = dc.GetCharHeight();
    dc.SetFont(fixed);
    const int plain = dc.GetCharHeight();
    return plain > 0 ? std::clamp(static_cast<double>(scaled) / plain, 1.0, 3.0) : 1.0;
  }();
  return scale;
}

}  // namespace

wxFont FontByFace(const std::wstring& face, int pixelHeight, wxFontWeight weight) {
  pixelHeight = static_cast<int>(pixelHeight * DesktopTextScale() + 0.5);
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // A face that is not installed falls back silently while still naming
  // itself: ask the font list instead of the font.
  if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) font.SetFaceName(face);
  if (pixelHeight > 0) font.SetPixelSize(wxSize(0, pixelHeight));
  font.SetWeight(weight);
  return font;
}

bool HighContrast() {
  const wxString theme = wxSystemSettings::GetAppearance().GetName().Lower();
  return theme.Contains("highcontrast") || theme.Contains("contrast");
}

wxColour PageBackground() {
  return HighContrast() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW) : *wxWHITE;
}

wxColour PageText(const wxColour& normal) {
  return HighContrast() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : normal;
}

wxColour StripBackground() {
  return HighContrast() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE) : wxColour(240, 240, 240);
}

Layout::Size TextExtent(const wxWindow& window, const wxFont& font, const std::wstring& text) {
  wxClientDC dc(const_cast<wxWindow*>(&window));
  dc.SetFont(font);
  const wxSize size = dc.GetTextExtent(text.empty() ? wxString(" ") : wxString(text));
  return Layout::Size{text.empty() ? 0 : size.GetWidth(), size.GetHeight()};
}

}  // namespace ui

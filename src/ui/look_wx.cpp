#include "ui/look_wx.h"

#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

namespace ui {

wxFont FontByFace(const std::wstring& face, int pixelHeight, wxFontWeight weight) {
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

/*
 * A wx static text that paints itself. SetText splits the text into normal, bold and normal parts.
 * Draw either word-wraps unmarked text through WrappedFlow, or draws the three parts on one line
 * placed by the alignment. MeasureWrapped reports the size Draw needs, and both leave the icon's
 * gap at the left.
 */
#include "ui/position_static_wx.h"

#include "ui/accessible_wx.h"
#include "ui/look_wx.h"

namespace ui {

CPositionStatic::CPositionStatic(wxWindow* parent, wxWindowID id, int alignment)
    : PaintedControl(parent, id), alignment_(alignment) {
  // Starts from the parent's font; without a parent, the control's own default font stays.
  if (parent) SetFont(parent->GetFont());
  DescribeForReaders(*this, ReaderRole::StaticText, L"");
}

void CPositionStatic::SetText(const std::wstring& text) {
  text_ = text;
  parts_ = SplitBoldMarkup(text);
  // Readers get the joined parts without the markup.
  DescribeForReaders(*this, ReaderRole::StaticText, parts_.before + parts_.bold + parts_.after);
  Refresh();
}

bool CPositionStatic::SetFont(const wxFont& font) {
  const bool changed = wxWindow::SetFont(font);
  // wxFont::Bold returns a bold copy of the font, which is kept for the middle part.
  bold_ = font.Bold();
  Refresh();
  return changed;
}

void CPositionStatic::SetIcon(const ImagePtr& icon) {
  icon_ = icon;
  Refresh();
}

// The icon's width plus half again as a gap: a 16-pixel icon puts the text at 24.
int CPositionStatic::TextLeft() const { return ImageSize(icon_).GetWidth() * 3 / 2; }

Flow CPositionStatic::WrappedFlow(int width) const {
  const wxFont font = GetFont();
  // Only the first part is flowed; both callers reach this only when no markup was found.
  return FlowText({Segment{parts_.before, L"", false}}, width, [this, &font](std::wstring_view text, bool) {
    return TextExtent(*this, font, std::wstring(text));
  });
}

Layout::Size CPositionStatic::MeasureWrapped(int maximumWidth) const {
  // The one-line form ignores maximumWidth: its width is the three parts side by side, and its
  // height is the tallest of them.
  if (parts_.marked) {
    const Layout::Size a = TextExtent(*this, GetFont(), parts_.before);
    const Layout::Size b = TextExtent(*this, bold_, parts_.bold);
    const Layout::Size c = TextExtent(*this, GetFont(), parts_.after);
    return Layout::Size{TextLeft() + a.width + b.width + c.width, std::max({a.height, b.height, c.height})};
  }
  // Wraps within the width left after the icon gap, then adds the gap back to the width.
  const Flow flow = WrappedFlow(maximumWidth - TextLeft());
  return Layout::Size{TextLeft() + flow.extent.width, flow.extent.height};
}

void CPositionStatic::Draw(wxDC& dc) {
  const wxSize client = GetClientSize();
  if (icon_) DrawImage(dc, icon_, wxPoint(0, (client.GetHeight() - ImageSize(icon_).GetHeight()) / 2));
  dc.SetTextForeground(GetForegroundColour());
  const int left = TextLeft();
  if (!parts_.marked) {
    dc.SetFont(GetFont());
    for (const Run& run : WrappedFlow(client.GetWidth() - left).runs) {
      dc.DrawText(run.text, left + run.rect.left, run.rect.top);
    }
    return;
  }
  // The marked form's size does not depend on the width passed here.
  const Layout::Size whole = MeasureWrapped(client.GetWidth());
  int x = left;
  if (alignment_ & kRight) {
    // Client 300 and whole 200 (gap 24 included) give x = 300 - 200 + 24 = 124, so the text ends
    // at the right edge.
    x = client.GetWidth() - whole.width + left;
  } else if (alignment_ & kCenter) {
    x = (client.GetWidth() - whole.width) / 2 + left;
  }
  const wxFont normal = GetFont();
  const std::pair<const std::wstring*, const wxFont*> pieces[] = {
      {&parts_.before, &normal}, {&parts_.bold, &bold_}, {&parts_.after, &normal}};
  for (const auto& [text, font] : pieces) {
    dc.SetFont(*font);
    dc.DrawText(*text, x, 0);
    // Each part starts where the previous one ended, measured in that part's own font.
    x += TextExtent(*this, *font, *text).width;
  }
}

}  // namespace ui

// The progress page of the wizard: the logo, a progress bar with its
// percentage, and a slide show of three features (title, text, picture)
// that changes every ten seconds. Laid out by the layout engine for the
// screen's resolution.
#pragma once

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "ui/images_wx.h"
#include "ui/layout.h"
#include "ui/position_static_wx.h"

namespace ui {

class SetupProgressPage : public wxPanel {
 public:
  static constexpr int kRange = 65535;

  SetupProgressPage(wxWindow* parent, const std::wstring& language);
  ~SetupProgressPage() override;

  // The page's size as laid out (the wizard sizes its client area to it).
  wxSize PageSize() const { return wxSize(layout_.page.width, layout_.page.height); }

  // A moving bar while the engine's progress is unknown; the label is empty.
  void StartMarquee();
  // Stops the moving bar (it keeps its marquee look); the label is empty.
  void StopMarquee();
  // A position of 0..65535: the marquee stops and the label shows the percentage.
  void SetPosition(int position);
  // Ends the slide show (the engine reported an error).
  void StopSlideShow();

  bool marquee() const { return marquee_; }
  std::wstring percentage() const { return percentage_->text(); }

 private:
  struct Slide {
    int title, text;
    ImagePtr picture;  // scaled for the screen
  };

  void ShowSlide(std::size_t index);
  void LayOut();
  void RefreshPercentage();
  void OnPaint(wxPaintEvent& event);

  Layout::Resolution resolution_;
  ImagePtr logo_;
  std::vector<Slide> slides_;
  std::size_t current_ = 0;
  ImagePtr picture_;
  wxGauge* bar_ = nullptr;
  CPositionStatic* percentage_ = nullptr;
  CPositionStatic* title_ = nullptr;
  CPositionStatic* text_ = nullptr;
  bool marquee_ = false;
  wxTimer slideTimer_;
  wxTimer pulseTimer_;
  struct {
    Layout::Rect logo, title, text, bar, label, picture;
    Layout::Size page;
  } layout_;
};

}  // namespace ui

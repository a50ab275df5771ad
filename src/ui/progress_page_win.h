// The progress page of the wizard on Windows: the logo, the comctl32
// progress bar with its percentage, and a slide show of three features
// (title, text, picture) that changes every ten seconds (two features
// before Windows 6.0). Laid out by the shared layout of the progress page.
#pragma once

#include <string>
#include <vector>

#include "ui/accessible_win.h"
#include "ui/images_win.h"
#include "ui/layout.h"
#include "ui/look_win.h"
#include "ui/position_image_win.h"
#include "ui/position_static_win.h"
#include "ui/window_target_win.h"

namespace ui {

class SetupProgressPage : public WindowTarget {
 public:
  static constexpr int kRange = 65535;

  SetupProgressPage(HWND parent, const std::wstring& language, const Layout::Resolution& resolution,
                    const WizardFonts& fonts, const PageColours& colours);
  ~SetupProgressPage() override;

  // The page's size as laid out (the wizard sizes its client area to it).
  Layout::Size PageSize() const { return page_; }

  // A moving bar while the engine's progress is unknown; the label is empty.
  void StartMarquee();
  void StopMarquee();
  // A position of 0..65535: the marquee stops and the label shows the percentage.
  void SetPosition(int position);
  // Ends the slide show (the engine reported an error).
  void StopSlideShow();
  void SetColours(const PageColours& colours);
  // Laid out anew at another resolution (the window moved to a monitor
  // with other scaling), with these fonts; the pictures scaled once for it.
  void Rescale(const Layout::Resolution& resolution, const WizardFonts& fonts);
  // Called once, when the page has been drawn for the first time.
  void AfterFirstPaint(std::function<void()> call) { picture_.AfterFirstPaint(std::move(call)); }

  bool marquee() const { return marquee_; }
  const std::wstring& percentage() const { return percentage_.text(); }

 protected:
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;

 private:
  struct Slide {
    int title, text, pictureId;
    BitmapPtr picture;  // scaled for the screen
  };

  // What the bar tells a reader: its percentage (comctl32's own answer on
  // Windows says as much; Wine's says nothing).
  struct BarSource : AccessibleSource {
    const SetupProgressPage* page;
    explicit BarSource(const SetupProgressPage* p) : page(p) {}
    AccessiblePart DescribeSelf() const override;
  };
  static LRESULT CALLBACK BarProcedure(HWND bar, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR page);

  // Makes the page's own window before its parts, which are its children.
  HWND CreatePageWindow(HWND parent);
  void LoadPictures();
  void SetFonts(const WizardFonts& fonts);
  void ShowSlide(std::size_t index);
  void LayOut();
  void RefreshPercentage();

  Layout::Resolution resolution_;
  int logoId_;
  COLORREF background_;
  std::vector<Slide> slides_;
  std::size_t current_ = 0;
  PositionImage logo_;
  CPositionStatic title_, text_, percentage_;
  PositionImage picture_;
  HWND bar_ = nullptr;
  HFONT labelFont_ = nullptr;  // not owned
  BarSource barSource_{this};
  AccessibleAnswer barAnswer_;
  bool marquee_ = false;
  int position_ = 0;
  Layout::Size page_;
};

}  // namespace ui

// Where the progress page puts its elements: the logo at the top left, the
// slide's title and text below it, the bar and its percentage at the top
// right, the slide's picture below them reaching the right and bottom edges.
#pragma once

#include "ui/layout.h"

namespace ui {

struct ProgressLayoutInput {
  Layout::Size logo;     // the logo's size, scaled for the screen already
  Layout::Size picture;  // the slide picture's size, likewise
  Layout::TextStatic::Measure title;  // the slide title wrapped at a width
  Layout::TextStatic::Measure text;   // the slide text wrapped at a width
  Layout::Size label{};  // "100%" in the label's font (the desktop's text size)
};

struct ProgressLayout {
  Layout::Rect logo, title, text, bar, label, picture;
  Layout::Size page;
};

ProgressLayout LayOutProgressPage(const Layout::Resolution& resolution, const ProgressLayoutInput& input);

}  // namespace ui

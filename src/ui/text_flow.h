// How the wizard's self-painting texts are laid out: link markup parsed into
// segments, segments split into words, and words flowed into lines within
// the client width. Pure functions over a measuring function, so the layout
// is the same in the window and in tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layout.h"

namespace ui {

// One piece of marked-up text: plain (no address) or a link.
struct Segment {
  std::wstring text;
  std::wstring address;  // empty: plain text, also for a link whose tag does not match
  bool link = false;
  bool operator==(const Segment&) const = default;
};

// "<a href=\"ADDRESS\">TEXT</a>" marks a link; anything before, between and
// after is plain. Markup that is not well formed (an "<a" without ">", or
// without "</a>") leaves the rest of the text plain.
std::vector<Segment> ParseLinkMarkup(std::wstring_view text);

// The words of a text: a run of characters and the separators after it
// (blank, comma, full stop, semicolon, colon, line feed).
std::vector<std::wstring> SplitWords(std::wstring_view text);

// The text of a "<bold>...</bold>" markup: the part before, the bold part
// and the part after, when both tags are present in that order.
struct BoldParts {
  std::wstring before, bold, after;
  bool marked = false;  // false: `before` holds the whole text
};
BoldParts SplitBoldMarkup(std::wstring_view text);

// A piece of one segment drawn on one line.
struct Run {
  std::wstring text;
  Layout::Rect rect;
  std::size_t segment = 0;
};

struct Flow {
  std::vector<Run> runs;
  // For each segment, the rectangles of its words (the hit-test areas of a link).
  std::vector<std::vector<Layout::Rect>> wordRects;
  Layout::Size extent;  // the right and bottom edges reached
};

// The size of a text drawn on one line, in a given font.
using MeasureLine = std::function<Layout::Size(std::wstring_view text, bool link)>;

// Flows the segments word by word from the top left: a word that would
// pass `clientWidth` starts the next line (unless it starts a line
// already); every line feed ends a line.
Flow FlowText(const std::vector<Segment>& segments, int clientWidth, const MeasureLine& measure);

// The address of the link under a point, from the word rectangles of a flow;
// empty when none.
std::wstring LinkAt(const std::vector<Segment>& segments, const Flow& flow, int x, int y);

// What a reader and the keyboard reach in a text: its links with an
// address (the indexes of their segments), in reading order.
std::vector<std::size_t> LinkSegments(const std::vector<Segment>& segments);

// The text as a reader says it: the segments' texts without the markup.
std::wstring PlainText(const std::vector<Segment>& segments);

// Where Tab moves the keyboard focus among a text's `count` links: from
// `focused` (-1: the text does not have it yet) to the next one, or the
// previous one with Shift; -1 when the focus leaves the text.
int NextLinkFocus(int focused, int count, bool backwards);

// A click opens a link only when the button went down on a link and comes
// up on one.
class LinkClick {
 public:
  // `address`: the link under the pointer (empty: none).
  void Down(const std::wstring& address) { pressed_ = !address.empty(); }
  // The address to open, or empty; the press ends in every case.
  std::wstring Up(const std::wstring& address) {
    const bool open = pressed_ && !address.empty();
    pressed_ = false;
    return open ? address : std::wstring();
  }
  bool pressed() const { return pressed_; }

 private:
  bool pressed_ = false;
};

}  // namespace ui

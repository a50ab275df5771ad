/*
 * Lays out marked-up texts with pure functions. ParseLinkMarkup cuts a text into plain and link
 * segments, and SplitWords cuts a segment into words that keep their trailing separators. FlowText
 * places those words on lines through a measuring function, recording runs to draw and the word
 * rectangles that LinkAt hit-tests. LinkSegments, PlainText and NextLinkFocus serve readers and
 * the keyboard from the same segments.
 */
#include "ui/text_flow.h"

#include "ui/link_tag.h"

#include <algorithm>

namespace ui {
namespace {

constexpr std::wstring_view kSeparators = L" ,.;:\n";

bool IsSeparator(wchar_t c) { return kSeparators.find(c) != std::wstring_view::npos; }

void AddPlain(std::vector<Segment>& segments, std::wstring_view text) {
  if (!text.empty()) segments.push_back(Segment{std::wstring(text), L"", false});
}

}  // namespace

std::vector<Segment> ParseLinkMarkup(std::wstring_view text) {
  std::vector<Segment> segments;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The three finds chain, so a missing "<a", ">" or "</a>" leaves end at npos and the rest
    // becomes one plain segment; for example, "x <a href=\"u\">y</a> z" gives plain "x ", link "y"
    // and plain " z".
    const std::size_t open = text.find(L"<a", pos);
    const std::size_t close = open == std::wstring_view::npos ? open : text.find(L'>', open);
    const std::size_t end = close == std::wstring_view::npos ? close : text.find(L"</a>", close + 1);
    if (end == std::wstring_view::npos) {
      AddPlain(segments, text.substr(pos));
      break;
    }
    AddPlain(segments, text.substr(pos, open - pos));
    const std::wstring tag(text.substr(open, close - open + 1));
    Segment link{std::wstring(text.substr(close + 1, end - close - 1)), L"", true};
    link.address = LinkAddressOf(tag);
    // A link with empty text adds no segment, but its markup is still skipped.
    if (!link.text.empty()) segments.push_back(std::move(link));
    // 4 is the length of "</a>".
    pos = end + 4;
  }
  return segments;
}

std::vector<std::wstring> SplitWords(std::wstring_view text) {
  std::vector<std::wstring> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    while (i < text.size() && IsSeparator(text[i])) ++i;
    // Each word carries its separators, so joining the words gives back the text; for example, "a,
    // b" gives "a, " and "b". A text that starts with separators yields a first word made of
    // separators only.
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

BoldParts SplitBoldMarkup(std::wstring_view text) {
  BoldParts parts;
  const std::size_t open = text.find(L"<bold>");
  const std::size_t close = open == std::wstring_view::npos ? open : text.find(L"</bold>", open + 6);
  if (close == std::wstring_view::npos) {
    parts.before = std::wstring(text);
    return parts;
  }
  parts.before = std::wstring(text.substr(0, open));
  parts.bold = std::wstring(text.substr(open + 6, close - open - 6));
  parts.after = std::wstring(text.substr(close + 7));
  parts.marked = true;
  return parts;
}

Flow FlowText(const std::vector<Segment>& segments, int clientWidth, const MeasureLine& measure) {
  Flow flow;
  flow.wordRects.resize(segments.size());
  int x = 0, y = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    bool inRun = false;
    for (std::wstring word : SplitWords(segments[s].text)) {
      std::size_t feeds = 0;
      // Trailing line feeds are counted and stripped; for example, "end.\n\n" gives the word
      // "end." and two feeds, the second leaving an empty line.
      while (!word.empty() && word.back() == L'\n') {
        word.pop_back();
        ++feeds;
      }
      // A line feed inside the separators ends the line after the word too.
      feeds += static_cast<std::size_t>(std::count(word.begin(), word.end(), L'\n'));
      std::erase(word, L'\n');
      // An empty line still has the height of one.
      const Layout::Size size =
          word.empty() ? Layout::Size{0, measure(L" ", segments[s].link).height} : measure(word, segments[s].link);
      Layout::Rect rect{x, y, x + size.width, y + size.height};
      // x > 0 keeps a word wider than the client on its own line instead of wrapping it again and
      // again.
      if (rect.right > clientWidth && x > 0) {
        x = 0;
        // The new line moves down by this word's height, not by the tallest word on the line
        // before.
        y += size.height;
        rect = Layout::Rect{0, y, size.width, y + size.height};
        inRun = false;
      }
      if (!word.empty()) {
        // Consecutive words of one segment on one line join into one run; a wrap or a line feed
        // starts a new run.
        if (inRun) {
          Run& run = flow.runs.back();
          run.text += word;
          run.rect.right = std::max(run.rect.right, rect.right);
          run.rect.bottom = std::max(run.rect.bottom, rect.bottom);
        } else {
          flow.runs.push_back(Run{word, rect, s});
          inRun = true;
        }
        flow.wordRects[s].push_back(rect);
        flow.extent.width = std::max(flow.extent.width, rect.right);
        flow.extent.height = std::max(flow.extent.height, rect.bottom);
      }
      // x advances even for an empty word, whose width is zero.
      x += size.width;
      for (std::size_t f = 0; f < feeds; ++f) {
        y += size.height;
        x = 0;
        inRun = false;
      }
    }
  }
  return flow;
}

std::wstring LinkAt(const std::vector<Segment>& segments, const Flow& flow, int x, int y) {
  // The first rectangle that contains the point wins, checked in segment order; right and bottom
  // edges are excluded, so two touching words never both match.
  for (std::size_t s = 0; s < segments.size() && s < flow.wordRects.size(); ++s) {
    if (!segments[s].link || segments[s].address.empty()) continue;
    for (const Layout::Rect& r : flow.wordRects[s]) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return segments[s].address;
    }
  }
  return {};
}

std::vector<std::size_t> LinkSegments(const std::vector<Segment>& segments) {
  std::vector<std::size_t> links;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].link && !segments[i].address.empty()) links.push_back(i);
  }
  return links;
}

std::wstring PlainText(const std::vector<Segment>& segments) {
  std::wstring text;
  for (const Segment& segment : segments) text += segment.text;
  return text;
}

// For example, with count 3, Tab from -1 goes to 0 and Shift+Tab from -1 goes to 2; Tab from 2
// gives -1, leaving the text.
int NextLinkFocus(int focused, int count, bool backwards) {
  if (count <= 0) return -1;
  if (focused < 0) return backwards ? count - 1 : 0;
  const int next = focused + (backwards ? -1 : 1);
  return next >= 0 && next < count ? next : -1;
}

}  // namespace ui

#include "ui/text_flow.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace ui {
namespace {

// Every character 10 pixels wide and lines 20 pixels high: layouts that do
// not depend on the fonts of the machine.
Layout::Size Fixed(std::wstring_view text, bool) {
  return Layout::Size{static_cast<int>(text.size()) * 10, 20};
}

std::string Describe(const Flow& flow) {
  std::string out;
  for (const Run& run : flow.runs) {
    out += "[" + platform::ToUtf8(run.text) + "] " + std::to_string(run.rect.left) + "," +
           std::to_string(run.rect.top) + "-" + std::to_string(run.rect.right) + " ";
  }
  return out;
}

TEST(TextFlow, WordsKeepTheirSeparators) {
  const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
      {L"a,b", {L"a,", L"b"}},
      {L"a  b", {L"a  ", L"b"}},
      {L"Hello, world. Next;one:two\nthree", {L"Hello, ", L"world. ", L"Next;", L"one:", L"two\n", L"three"}},
      {L" lead", {L" ", L"lead"}},
      {L"", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(SplitWords(text), words) << platform::ToUtf8(text);
}

TEST(TextFlow, LinkMarkup) {
  using V = std::vector<Segment>;
  const std::pair<std::wstring, V> cases[] = {
      {L"plain", V{{L"plain", L"", false}}},
      {L"see <a href=\"https://x.example/a\">the terms</a> here",
       V{{L"see ", L"", false}, {L"the terms", L"https://x.example/a", true}, {L" here", L"", false}}},
      // A tag that does not match the pattern gives a link without address.
      {L"<a title=\"x\">odd</a>", V{{L"odd", L"", true}}},
      // Not well formed: the rest is plain.
      {L"a <a href=\"u\">never closed", V{{L"a <a href=\"u\">never closed", L"", false}}},
      {L"a <a href no end", V{{L"a <a href no end", L"", false}}},
      {L"<a href=\"1\">x</a><a href=\"2\">y</a>", V{{L"x", L"1", true}, {L"y", L"2", true}}},
  };
  for (const auto& [text, segments] : cases) EXPECT_EQ(ParseLinkMarkup(text), segments) << platform::ToUtf8(text);
}

// Tab walks the links that can be opened (a link without address is plain
// text to the keyboard) and leaves the text after the last, or before the
// first with Shift.
TEST(TextFlow, TheKeyboardWalksTheLinksInReadingOrder) {
  const auto segments = ParseLinkMarkup(L"<a title=\"x\">odd</a> see <a href=\"1\">one</a> and <a href=\"2\">two</a>.");
  EXPECT_EQ(LinkSegments(segments), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(PlainText(segments), L"odd see one and two.");
  const struct {
    int focused, count;
    bool backwards;
    int next;
  } cases[] = {
      {-1, 2, false, 0}, {0, 2, false, 1}, {1, 2, false, -1},  // in, along, out
      {-1, 2, true, 1},  {1, 2, true, 0},  {0, 2, true, -1},   // the same with Shift
      {-1, 0, false, -1}, {-1, 0, true, -1},                   // a text without links is passed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextLinkFocus(c.focused, c.count, c.backwards), c.next) << c.focused << " " << c.backwards;
  }
}

TEST(TextFlow, BoldMarkup) {
  const BoldParts marked = SplitBoldMarkup(L"Install <bold>Nebrix.Disk</bold> now");
  EXPECT_TRUE(marked.marked);
  EXPECT_EQ(marked.before, L"Install ");
  EXPECT_EQ(marked.bold, L"Nebrix.Disk");
  EXPECT_EQ(marked.after, L" now");
  for (const std::wstring text : {L"Install <bold>Nebrix.Disk now", L"a </bold>b<bold> c"}) {
    const BoldParts whole = SplitBoldMarkup(text);
    EXPECT_FALSE(whole.marked) << platform::ToUtf8(text);
    EXPECT_EQ(whole.before, text) << "drawn whole, tags included";
  }
}

TEST(TextFlow, WordsWrapAndLineFeedsBreak) {
  const struct {
    std::wstring text;
    int width;
    std::string runs;
  } cases[] = {
      {L"one two three", 100, "[one two ] 0,0-80 [three] 0,20-50 "},
      {L"one\ntwo", 100, "[one] 0,0-30 [two] 0,20-30 "},
      {L"a\n\nb", 100, "[a] 0,0-10 [b] 0,40-10 "},
      {L"overlongword x", 50, "[overlongword ] 0,0-130 [x] 0,20-10 "},  // a word longer than the line stays on it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(FlowText({Segment{c.text, L"", false}}, c.width, Fixed)), c.runs) << platform::ToUtf8(c.text);
  }
}

// A link that wraps over two lines can be hit on both; a press outside a
// link that is released on one opens nothing.
TEST(TextFlow, AWrappedLinkIsHitOnBothLinesAndOnlyAWholeClickOpensIt) {
  const std::vector<Segment> segments = ParseLinkMarkup(L"Read the <a href=\"https://legal.example/\">licence agreement</a> first");
  const Flow flow = FlowText(segments, 180, Fixed);
  EXPECT_EQ(Describe(flow), "[Read the ] 0,0-90 [licence ] 90,0-170 [agreement] 0,20-90 [ first] 90,20-150 ");
  EXPECT_EQ(LinkAt(segments, flow, 100, 10), L"https://legal.example/") << "first line";
  EXPECT_EQ(LinkAt(segments, flow, 40, 30), L"https://legal.example/") << "second line";
  EXPECT_EQ(LinkAt(segments, flow, 20, 10), L"") << "plain text";
  EXPECT_EQ(LinkAt(segments, flow, 120, 30), L"");

  LinkClick click;
  click.Down(LinkAt(segments, flow, 20, 10));
  EXPECT_EQ(click.Up(LinkAt(segments, flow, 40, 30)), L"") << "pressed outside, released on the link";
  click.Down(LinkAt(segments, flow, 40, 30));
  EXPECT_EQ(click.Up(LinkAt(segments, flow, 120, 30)), L"") << "pressed on the link, released outside";
  click.Down(LinkAt(segments, flow, 100, 10));
  EXPECT_EQ(click.Up(LinkAt(segments, flow, 40, 30)), L"https://legal.example/");
  EXPECT_FALSE(click.pressed());
}

}  // namespace
}  // namespace ui

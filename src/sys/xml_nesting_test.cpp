#include "sys/xml_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace sys {
namespace {

std::string Repeat(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// What the settings reader would see, at a limit of three levels: what
// looks like markup inside values, comments and declarations counts for
// nothing, and siblings do not add up.
TEST(XmlNesting, CountsTheElementsTheReaderWouldNest) {
  const struct {
    std::string text;
    bool within;
  } cases[] = {
      {"<a><b><c>x</c></b></a>", true},
      {"<a><b><c><d/></c></b></a>", true},
      {"<a><b><c><d></d></c></b></a>", false},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"<x>\">]><a>" + Repeat("<b/>", 1000) + "</a>", true},
      {"<a k=\"<b><c><d>\" l='</a>'><b><c>text</c></b></a>", true},
      {"<a><!-- <b><c><d> --><?pi <b><c><d> ?><![CDATA[<b><c><d>]]></a>", true},
      {"<a><b><c>" + Repeat("<d>", 5), false},            // cut short: the reader recurses before it fails
      {"<a><b><c></x><d><e>", false},                      // closing names are not compared
      {Repeat("<a b=\"/>\">", 10), false},                 // "/>" inside a value closes nothing
      {Repeat("<a><!--</x>-->", 10), false},
      {std::string("<a><b><c>\0<d><e><f>", 19), true},    // the reader ends at a NUL
      {"text before any element <a><b><c><d>", true},      // the reader stops at the first character
  };
  for (const auto& c : cases) EXPECT_EQ(XmlNestingWithin(c.text, 3), c.within) << c.text;
}

}  // namespace
}  // namespace sys

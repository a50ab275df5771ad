#include "sys/xml_nesting.h"

#include <string>

namespace sys {
namespace {

// The reader's character classes.
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsNameChar(char c) { return c != '\0' && !IsSpace(c) && c != '/' && c != '>' && c != '?'; }
bool IsAttributeNameChar(char c) {
  return IsNameChar(c) && c != '<' && c != '=' && c != '!';
}

void SkipSpace(const char*& t) {
  while (IsSpace(*t)) ++t;
}

bool Matches(const char* t, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (t[i] != word[i]) return false;  // a NUL never matches, so no read passes the end
  }
  return true;
}

// Moves past the next `end`; false at the text's end.
bool SkipPast(const char*& t, std::string_view end) {
  while (!Matches(t, end)) {
    if (*t == '\0') return false;
    ++t;
  }
  t += end.size();
  return true;
}

enum class Node { Error, Skipped, Closed, Opened };

// "<!DOCTYPE ": up to the '>' outside square brackets, which nest.
bool SkipDoctype(const char*& t) {
  while (*t != '>') {
    if (*t == '\0') return false;
    if (*t == '[') {
      ++t;
      for (int depth = 1; depth > 0; ++t) {
        if (*t == '\0') return false;
        depth += *t == '[' ? 1 : *t == ']' ? -1 : 0;
      }
    } else {
      ++t;
    }
  }
  ++t;
  return true;
}

// A start tag's attributes: name = "value" or 'value'.
bool SkipAttributes(const char*& t) {
  while (IsAttributeNameChar(*t)) {
    ++t;
    while (IsAttributeNameChar(*t)) ++t;
    SkipSpace(t);
    if (*t != '=') return false;
    ++t;
    SkipSpace(t);
    const char quote = *t;
    if (quote != '\'' && quote != '"') return false;
    ++t;
    while (*t != quote && *t != '\0') ++t;
    if (*t != quote) return false;
    ++t;
    SkipSpace(t);
  }
  return true;
}

// What follows a '<' (not "</").
Node ReadNode(const char*& t) {
  if (*t == '?') {  // the declaration or a processing instruction alike
    ++t;
    return SkipPast(t, "?>") ? Node::Skipped : Node::Error;
  }
  if (*t == '!') {
    if (Matches(t + 1, "--")) {
      t += 3;
      return SkipPast(t, "-->") ? Node::Skipped : Node::Error;
    }
    if (Matches(t + 1, "[CDATA[")) {
      t += 8;
      return SkipPast(t, "]]>") ? Node::Skipped : Node::Error;
    }
    if (Matches(t + 1, "DOCTYPE") && IsSpace(t[8])) {
      t += 9;
      return SkipDoctype(t) ? Node::Skipped : Node::Error;
    }
    ++t;  // anything else after "<!": up to the next '>'
    while (*t != '>') {
      if (*t == '\0') return Node::Error;
      ++t;
    }
    ++t;
    return Node::Skipped;
  }
  const char* name = t;
  while (IsNameChar(*t)) ++t;
  if (t == name) return Node::Error;
  SkipSpace(t);
  if (!SkipAttributes(t)) return Node::Error;
  if (*t == '>') {
    ++t;
    return Node::Opened;
  }
  if (*t == '/' && t[1] == '>') {
    t += 2;
    return Node::Closed;
  }
  return Node::Error;
}

}  // namespace

bool XmlNestingWithin(std::string_view text, std::size_t maximum) {
  const std::string copy(text);  // NUL-terminated, as the reader sees it
  const char* t = copy.c_str();
  if (Matches(t, "\xEF\xBB\xBF")) t += 3;
  std::size_t depth = 0;
  while (true) {
    if (depth == 0) {
      SkipSpace(t);
      if (*t == '\0') return true;
      if (*t != '<') return true;  // the reader stops here with an error
      ++t;
    } else if (*t == '\0') {
      return true;  // the reader's error: the text ends inside an element
    } else if (*t != '<') {
      while (*t != '<' && *t != '\0') ++t;  // text
      continue;
    } else if (t[1] == '/') {
      t += 2;  // a closing tag: its name is not compared
      while (IsNameChar(*t)) ++t;
      SkipSpace(t);
      if (*t != '>') return true;  // the reader's error
      ++t;
      --depth;
      continue;
    } else {
      ++t;
    }
    switch (ReadNode(t)) {
      case Node::Error: return true;  // the reader stops at the same place
      case Node::Opened:
        if (++depth > maximum) return false;
        break;
      case Node::Skipped:
      case Node::Closed: break;
    }
  }
}

}  // namespace sys

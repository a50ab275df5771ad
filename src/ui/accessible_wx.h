// What a screen reader learns of a window the wizard draws itself, through
// the toolkit's accessibility (ATK, read over AT-SPI): its role and name,
// and for a text with links each link as a part of it, with the role of a
// link, that a reader can open.
#pragma once

#include <wx/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class ReaderRole { Dialog, StaticText, Picture };

// Once, after the first window of the toolkit exists and before any text
// with links is made: lets the toolkit's windows hold links for readers.
void PrepareReaderObjects();

// Gives `window` its role and name (again whenever its text changes).
void DescribeForReaders(wxWindow& window, ReaderRole role, const std::wstring& name);

struct ReaderLink {
  std::wstring name;
  std::wstring address;
  bool focused = false;
};

// The links inside a text: `links` says what they are now, `open` opens
// the n-th. Call before the window is shown; the functions live as long as
// the window.
void ListLinksForReaders(wxWindow& window, std::function<std::vector<ReaderLink>()> links,
                         std::function<void(std::size_t)> open);

// Tells readers that the keyboard's focus is on the n-th link of the text.
void AnnounceLinkFocus(wxWindow& window, std::size_t link);

}  // namespace ui

// Message boxes: a modal dialog of the toolkit when a display can be
// opened; otherwise caption and text on standard error.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

struct MessageOptions {
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  MessageResult defaultButton = MessageResult::Ok;  // Yes or No for YesNo
};

using MessagePresenter =
    std::function<MessageResult(std::wstring_view text, std::wstring_view caption, const MessageOptions& options)>;

// Shows the message, in front of every other window, and returns the button
// pressed. Without a display: writes the caption and the text to standard
// error and answers No (or Ok). Main thread only.
MessageResult ShowMessageBox(std::wstring_view text, std::wstring_view caption, const MessageOptions& options);

// While it lives, the message boxes this thread shows belong to `window`
// (the wizard's: an HWND on Windows, a wxWindow* with wx) whatever window
// is active, so that they stay in front of it and it takes no input while
// one is open. A hidden window owns none.
class MessageOwner {
 public:
  explicit MessageOwner(void* window);
  ~MessageOwner();
  MessageOwner(const MessageOwner&) = delete;
  MessageOwner& operator=(const MessageOwner&) = delete;

  // The window of the innermost owner alive on this thread, or null.
  static void* Current();

 private:
  void* previous_;
};

// Replaces how messages are shown (tests); an empty presenter restores the
// dialog and standard-error forms.
void SetMessagePresenter(MessagePresenter presenter);

}  // namespace platform

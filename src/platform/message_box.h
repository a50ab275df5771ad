// Message boxes. Until the user interface installs its own presenter (while
// the program has no windows), a message is written to standard error.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information, Question };

using MessagePresenter = std::function<void(std::wstring_view text, std::wstring_view caption, MessageIcon icon)>;

// Shows the message and returns when the user has seen it.
void ShowMessageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon);

// Replaces the presenter; an empty one restores standard error.
void SetMessagePresenter(MessagePresenter presenter);

}  // namespace platform

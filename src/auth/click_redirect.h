// Links opened through the click counter, which records the click and
// forwards to the target.
#pragma once

#include <string>

namespace auth {

// For "<path> <target>": the click counter's redirect URL with the target
// encoded twice; a text without a blank unchanged; an empty path or target:
// the target.
std::wstring MakeClickRedirectUrl(const std::wstring& linkText);

// Opens MakeClickRedirectUrl(linkText) in the default browser (xdg-open);
// failures are ignored.
void OpenInBrowser(const std::wstring& linkText);

}  // namespace auth

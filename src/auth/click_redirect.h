// Links opened through the click counter, which records the click and
// forwards to the target.
#pragma once

#include <string>

#include "platform/env.h"

namespace auth {

// For "<path> <target>": the redirect URL of the click counter at
// `clickHost` (host[:port]) with the target encoded twice; a text without a
// blank unchanged; an empty path or target: the target.
std::wstring MakeClickRedirectUrl(const std::wstring& linkText, const std::wstring& clickHost);

// Opens MakeClickRedirectUrl(linkText, clickHost) in the default browser
// (through `env`: the shell's "open"); failures are ignored.
void OpenInBrowser(const std::wstring& linkText, const std::wstring& clickHost,
                   platform::Env& env = platform::DefaultEnv());

}  // namespace auth

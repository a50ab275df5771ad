// Windows command lines: composed as one string, as the programs we start
// expect, and split into arguments by the Windows rules (on both systems;
// on Linux the started program receives them as its argv).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits by the rules of CommandLineToArgvW: the first argument ends at the
// next blank (or is taken between quotes as it stands); in the others 2n
// backslashes before a quote give n backslashes and toggle quoting, 2n+1
// give n and a literal quote, other backslashes are literal, and "" inside
// quotes gives a literal quote and ends the quoted part.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Quotes an argument so that SplitCommandLine gives it back unchanged (an
// argument without blanks or quotes stays as it is).
std::wstring QuoteArgument(std::wstring_view argument);

// The argument always between double quotes, with the backslashes before a
// quote doubled and its own quotes escaped: one argument whatever it holds.
std::wstring QuoteAlways(std::wstring_view argument);

// A child's command line: the program path between double quotes, a blank,
// then the arguments exactly as given.
std::wstring ProgramCommandLine(std::wstring_view path, std::wstring_view arguments);

// The arguments quoted and joined by blanks.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

// The part of a command line after the program's name (as SplitCommandLine
// ends the first argument) and the blanks that follow it, unchanged.
std::wstring CommandLineArguments(std::wstring_view commandLine);

// This process's command line as the system keeps it (Windows:
// GetCommandLineW; Linux: the arguments joined as JoinCommandLine does).
std::wstring ProcessCommandLine();

}  // namespace platform

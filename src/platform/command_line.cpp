/*
 * Composes and splits Windows-style command lines. The program path is scanned without escapes,
 * and the later arguments with the backslash and quote rules that the quoting functions produce
 * text for.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  // The program path: no escapes, quotes only group.
  {
    std::wstring first;
    if (i < line.size() && line[i] == L'"') {
      ++i;
      while (i < line.size() && line[i] != L'"') first += line[i++];
      // An unterminated quote takes the rest of the line as the program path.
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !IsBlank(line[i])) first += line[i++];
    }
    // Pushed even when empty, so the result always holds at least one element, even for an empty
    // line.
    args.push_back(first);
  }
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t count = 0;
        while (i < line.size() && line[i] == L'\\') ++count, ++i;
        // Backslashes count only before a quote. For example, three backslashes and a quote give
        // one backslash and a literal quote. Two backslashes give one backslash and leave the
        // quote to toggle quoting on the next pass.
        if (i < line.size() && line[i] == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(count, L'\\');
        }
      } else if (line[i] == L'"') {
        ++i;
        // Two quotes inside a quoted part give one literal quote, and quoting stays on.
        if (quoted && i < line.size() && line[i] == L'"') {
          arg += L'"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        arg += line[i++];
      }
    }
    // An argument written as "" arrives here empty and is still kept.
    args.push_back(std::move(arg));
  }
  return args;
}

std::wstring QuoteArgument(std::wstring_view argument) {
  // An empty argument is quoted too, since unquoted it would vanish when split.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  return QuoteAlways(argument);
}

std::wstring QuoteAlways(std::wstring_view argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      // Backslashes are held back until the next character shows whether they precede a quote.
      ++backslashes;
      continue;
    }
    // Backslashes before a quote must be doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // so that the closing quote stays a quote
  out += L'"';
  return out;
}

std::wstring ProgramCommandLine(std::wstring_view path, std::wstring_view arguments) {
  return L"\"" + std::wstring(path) + L"\" " + std::wstring(arguments);
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& arg : arguments) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(arg);
  }
  return line;
}

std::wstring CommandLineArguments(std::wstring_view line) {
  std::size_t i = 0;
  // This is the same scan as for the first argument of SplitCommandLine. For example, an
  // unterminated quote consumes the whole line and leaves an empty result.
  if (i < line.size() && line[i] == L'"') {
    ++i;
    while (i < line.size() && line[i] != L'"') ++i;
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return std::wstring(line.substr(i));
}

}  // namespace platform

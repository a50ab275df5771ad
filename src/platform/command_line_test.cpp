/*
 * Tests the Windows splitting rules case by case, the round trip of JoinCommandLine through
 * SplitCommandLine, and that CommandLineArguments returns the remainder unchanged.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace platform {
namespace {

TEST(CommandLine, SplitsByTheWindowsRules) {
  // Each pair is a command line and the exact vector SplitCommandLine must return; C++ escapes
  // double every backslash in the literals.
  const std::pair<const wchar_t*, std::vector<std::wstring>> cases[] = {
      {L"\"C:\\Program Files\\app.exe\" -a b", {L"C:\\Program Files\\app.exe", L"-a", L"b"}},
      {L"app \"two words\" x\\y", {L"app", L"two words", L"x\\y"}},
      {L"app a\\\\\"b c\"", {L"app", L"a\\b c"}},       // 2n backslashes + quote: n, quoting toggles
      {L"app a\\\\\\\"b", {L"app", L"a\\\"b"}},          // 2n+1: n and a literal quote
      {L"app \"folder\\\\\"", {L"app", L"folder\\"}},    // doubled trailing backslash inside quotes
      {L"app \"a\"\"b\" c", {L"app", L"a\"b", L"c"}},    // "" inside quotes: a literal quote
      {L"app   \t ", {L"app"}},
      {L"app \"\"", {L"app", L""}},
      {L"\"C:\\dir\\\" -x", {L"C:\\dir\\", L"-x"}},     // no escapes in the program path
  };
  for (const auto& [line, expected] : cases) {
    // The failing line is printed as UTF-8 to identify the case.
    EXPECT_EQ(SplitCommandLine(line), expected) << ToUtf8(line);
  }
}

TEST(CommandLine, QuotingRoundTrips) {
  // Includes an empty argument, a trailing backslash, backslashes before a quote, a tab and
  // non-ASCII text.
  const std::vector<std::wstring> args = {L"/usr/bin/prog", L"plain", L"with blank", L"", L"quote\"inside",
                                          L"trailing\\", L"back\\\\\"slash", L"tab\there", L"Диск"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
  EXPECT_EQ(QuoteArgument(L"plain"), L"plain");
  // The blank forces quotes, and the trailing backslash is doubled so that the closing quote stays
  // a quote.
  EXPECT_EQ(QuoteArgument(L"a b\\"), L"\"a b\\\\\"");
}

TEST(CommandLine, TheArgumentsAfterTheProgramStayAsWritten) {
  // Blanks inside the arguments survive; only those right after the program name are dropped.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {LR"("C:\Program Files\x.exe"  -silent  "a b")", LR"(-silent  "a b")"},
      {LR"(x.exe -sendreport "n.zip")", LR"(-sendreport "n.zip")"},
      {LR"(x.exe)", L""},
      {LR"("unterminated)", L""},
      {L"", L""},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(CommandLineArguments(line), arguments);
}

}  // namespace
}  // namespace platform

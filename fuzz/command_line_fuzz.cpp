// The command line: the Windows split and the option table.
#include "app/command_line_parser.h"
#include "app/options.h"
#include "fuzz_input.h"
#include "platform/command_line.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring line = platform::FromUtf8(fuzz::AsText(data, size));
  const std::vector<std::wstring> arguments = platform::SplitCommandLine(line);
  // Joining and splitting again gives the same arguments back.
  if (arguments.size() > 1) {
    const std::vector<std::wstring> tail(arguments.begin() + 1, arguments.end());
    std::vector<std::wstring> again = platform::SplitCommandLine(L"program " + platform::JoinCommandLine(tail));
    again.erase(again.begin());
    if (again != tail) __builtin_trap();
  }
  app::CommandLineOptions options;
  app::CommandLineParser parser(arguments);
  app::RegisterOptions(parser, options, [](const std::wstring&) { return false; });
  if (parser.Parse()) parser.WalkValueOptions();
  app::MakeSetupParams(options, L"");
  return 0;
}

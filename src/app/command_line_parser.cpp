#include "app/command_line_parser.h"

#include "platform/path.h"
#include "platform/text.h"

namespace app {
namespace {
constexpr wchar_t kInvalidArguments[] = L"invalid command line arguments";
}

CommandLineParser::CommandLineParser(std::vector<std::wstring> arguments, ErrorCallback onError)
    : arguments_(std::move(arguments)), onError_(std::move(onError)) {}

void CommandLineParser::RegisterFlag(std::wstring_view name, bool& flag) {
  flag = false;
  flags_[platform::ToLower(name)] = &flag;
}

void CommandLineParser::RegisterValueOption(std::wstring_view name, ValueHandler handler) {
  valueOptions_[platform::ToLower(name)] = std::move(handler);
}

void CommandLineParser::Fail() {
  if (onError_) onError_(kInvalidArguments);
  valid_ = false;
}

// "-name" is always an option, and so is "/name" on Windows. On Linux every
// absolute path starts with "/", and a folder or a token given as a value
// must not turn into an unknown option: there "/name" is one only when the
// name is registered.
bool CommandLineParser::IsOption(std::wstring_view argument) const {
  if (argument.empty()) return false;
  if (argument[0] == L'-') return true;
  if (argument[0] != L'/') return false;
  if (platform::SlashAlwaysStartsAnOption()) return true;
  const std::wstring name = platform::ToLower(argument.substr(1));
  return flags_.count(name) != 0 || valueOptions_.count(name) != 0;
}

bool CommandLineParser::Parse() {
  valid_ = true;
  parsed_.clear();
  if (arguments_.empty()) {
    Fail();
    return false;
  }
  for (const std::wstring& argument : arguments_) {
    if (argument.empty()) continue;
    if (IsOption(argument)) {
      parsed_.push_back({platform::ToLower(std::wstring_view(argument).substr(1)), {}});
    } else if (!parsed_.empty()) {
      parsed_.back().values.push_back(argument);
    }
  }
  std::erase_if(parsed_, [this](const ParsedOption& option) {
    const auto flag = flags_.find(option.name);
    if (flag == flags_.end()) return false;
    *flag->second = true;
    return true;
  });
  return true;
}

CommandLineParser::WalkResult CommandLineParser::WalkValueOptions() {
  WalkResult walk;
  for (const ParsedOption& option : parsed_) {
    walk.handled = true;
    bool stop = false;
    const auto handler = valueOptions_.find(option.name);
    if (handler == valueOptions_.end()) {
      Fail();
      walk.result = 1;
      return walk;
    }
    walk.result = handler->second(option.values, stop, walk.handled);
    if (stop) break;
  }
  return walk;
}

}  // namespace app

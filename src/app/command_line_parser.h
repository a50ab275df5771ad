// The option parser: flags and value options introduced by "-" or "/",
// names compared case-insensitively.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class CommandLineParser {
 public:
  using ErrorCallback = std::function<void(std::wstring_view message)>;
  // Receives the values that followed the option. `handled` is set before
  // the call; a handler that only stores its values clears it. Setting
  // `stop` ends the walk. Returns the option's result.
  using ValueHandler = std::function<int(const std::vector<std::wstring>& values, bool& stop, bool& handled)>;

  struct WalkResult {
    int result = 0;        // the last handler's result; 1 for an unknown option
    bool handled = false;  // a handler finished the run (the caller returns `result`)
  };

  // `arguments` as split from the command line, the program path first.
  explicit CommandLineParser(std::vector<std::wstring> arguments, ErrorCallback onError = {});

  // Registers a flag and sets it to false.
  void RegisterFlag(std::wstring_view name, bool& flag);
  void RegisterValueOption(std::wstring_view name, ValueHandler handler);

  // Splits the arguments into options and sets the flags given (their
  // values are dropped). Registration must be complete. False, after the
  // error callback, when there are no arguments at all.
  bool Parse();

  // Calls the handlers of the remaining options in command-line order. An
  // option that is not registered marks the command line invalid, calls
  // the error callback and ends the walk with result 1.
  WalkResult WalkValueOptions();

  bool valid() const { return valid_; }

 private:
  struct ParsedOption {
    std::wstring name;  // lower-cased
    std::vector<std::wstring> values;
  };

  bool IsOption(std::wstring_view argument) const;
  void Fail();

  std::vector<std::wstring> arguments_;
  ErrorCallback onError_;
  std::map<std::wstring, bool*> flags_;
  std::map<std::wstring, ValueHandler> valueOptions_;
  std::vector<ParsedOption> parsed_;
  bool valid_ = true;
};

}  // namespace app

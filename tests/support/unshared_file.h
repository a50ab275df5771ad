// A file held the way a test needs to see whether anybody else still holds
// it (Windows: a handle opened with no sharing at all).
#pragma once

#include <string>

#include "platform/file.h"

namespace testing_support {

// Opens `path` for writing with no sharing (created when `create`); with
// `inheritable`, as a handle that a started program could inherit. Invalid
// when another handle of the file is open, or it cannot be opened.
platform::File OpenUnshared(const std::string& path, bool create, bool inheritable);

}  // namespace testing_support

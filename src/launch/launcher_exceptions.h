// Exceptions of the launcher: a start that failed outright (the launcher
// never reports a failed start by a return value).
#pragma once

#include "diag_core/base_exception.h"

namespace launch {

class LauncherException : public diag::BaseException {
 public:
  using diag::BaseException::BaseException;
  const char* ClassName() const noexcept override { return "LauncherException"; }
};

// The elevated start failed; the last error tells whether the user refused.
class LauncherUACException : public LauncherException {
 public:
  using LauncherException::LauncherException;
  const char* ClassName() const noexcept override { return "LauncherUACException"; }
};

// Neither way of starting a process as the desktop user worked.
class LauncherSLException : public LauncherException {
 public:
  using LauncherException::LauncherException;
  const char* ClassName() const noexcept override { return "LauncherSLException"; }
};

}  // namespace launch

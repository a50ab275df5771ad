// The check of a downloaded package made from its bytes as they are written
// to its file, so that the file is not read a second time. A new check is
// made for every attempt and fed the file's bytes in order: what is on disk
// already, then what arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file.h"

namespace setup {

class IPackageCheck {
 public:
  virtual ~IPackageCheck() = default;
  virtual void Update(const std::uint8_t* data, std::size_t length) = 0;
  // The verdict about exactly the bytes passed to Update, which `file`
  // (open; named `path` in the log line) holds. Reads the file, through
  // `file` only, when the bytes seen cannot decide.
  virtual bool Finish(const std::wstring& path, const platform::File& file) = 0;
  // The verdict about what `file` holds now, read through it (when the
  // file may not hold the bytes seen any more).
  virtual bool CheckFile(const std::wstring& path, const platform::File& file) = 0;
};

using PackageCheckFactory = std::function<std::unique_ptr<IPackageCheck>()>;

}  // namespace setup

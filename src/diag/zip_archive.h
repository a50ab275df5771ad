// Writes a new zip archive entry by entry from data in memory: deflated at
// zlib's default level, no time stamps or attributes, names stored as given.
#pragma once

#include <cstdint>
#include <string>

#include "diag/base_exception.h"

namespace diag {

class ZipArchiveException : public BaseException {
 public:
  using BaseException::BaseException;
  const char* ClassName() const noexcept override { return "ZipArchiveException"; }
};

class IZipArchive {
 public:
  virtual ~IZipArchive() = default;
  // Adds one entry; 0, or throws ZipArchiveException.
  virtual int AddFile(const std::string& name, const void* data, std::uint32_t size) = 0;
};

class ZipArchive final : public IZipArchive {
 public:
  // Creates the archive at `path` (UTF-8, any characters), replacing a file
  // of that name. Throws ZipArchiveException ("zipOpen failed.").
  explicit ZipArchive(const std::wstring& path);
  // Finishes the archive: also after a failed AddFile it is a valid zip of
  // the entries completed before.
  ~ZipArchive() override;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The entry stays open until the next one starts or the archive closes.
  int AddFile(const std::string& name, const void* data, std::uint32_t size) override;

 private:
  void* zip_ = nullptr;  // zipFile
  bool closed_ = false;
};

}  // namespace diag

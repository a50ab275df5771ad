// Writes a new zip archive entry by entry from data in memory: deflated at
// zlib's default level, no time stamps or attributes, names stored as given.
#pragma once

#include <cstdint>
#include <string>

#include "diag_core/base_exception.h"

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
  // Creates the archive at `path` (UTF-8, any characters) as a new file:
  // a name that is taken (by any kind of file, or a link) is never written
  // over. Throws ZipArchiveException ("zipOpen failed.").
  explicit ZipArchive(const std::wstring& path);
  // Finishes the archive unless Close did: also after a failed AddFile it
  // is a valid zip of the entries completed before, as far as the disk
  // takes it (a failure here cannot be reported; call Close to know).
  ~ZipArchive() override;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The entry stays open until the next one starts or the archive closes.
  int AddFile(const std::string& name, const void* data, std::uint32_t size) override;

  // Finishes the last entry and writes the central directory. Throws
  // ZipArchiveException ("zipClose failed.") when that or an earlier
  // buffered write did not reach the file: the archive is then incomplete.
  void Close();

 private:
  void* zip_ = nullptr;  // zipFile
  bool closed_ = false;
};

}  // namespace diag

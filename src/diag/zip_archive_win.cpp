// The Windows build's archive writer before the writer over zlib is wired
// in: creating an archive fails, so an error report sends and deletes
// nothing.
#include "diag/zip_archive.h"

namespace diag {

ZipArchive::ZipArchive(const std::wstring&) { throw ZipArchiveException(L"zipOpen failed."); }

ZipArchive::~ZipArchive() = default;

int ZipArchive::AddFile(const std::string&, const void*, std::uint32_t) {
  throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
}

void ZipArchive::Close() { throw ZipArchiveException(L"zipClose failed."); }

}  // namespace diag

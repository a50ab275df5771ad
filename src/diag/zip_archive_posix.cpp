#include "diag/zip_archive.h"

#include <zip.h>

#include "platform/stdio_file_posix.h"
#include "platform/text.h"

namespace diag {
namespace {

// minizip's stdio file layer, except for the open: the path goes to the
// platform unchanged, and the mode maps to the three the writer needs.
voidpf ZCALLBACK OpenArchiveFile(voidpf, const void* filename, int mode) {
  if (filename == nullptr) return nullptr;
  const char* modeText = nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    modeText = "rb";
  } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    modeText = "r+b";
  } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
    modeText = "wbx";  // a new file only: never over a file of that name
  } else {
    return nullptr;
  }
  return platform::OpenStdioFile(static_cast<const char*>(filename), modeText);
}

}  // namespace

ZipArchive::ZipArchive(const std::wstring& path) {
  zlib_filefunc64_def files;
  fill_fopen64_filefunc(&files);
  files.zopen64_file = OpenArchiveFile;
  const std::string utf8 = platform::ToUtf8(path);
  zip_ = zipOpen2_64(utf8.c_str(), APPEND_STATUS_CREATE, nullptr, &files);
  if (zip_ == nullptr) throw ZipArchiveException(L"zipOpen failed.");
}

ZipArchive::~ZipArchive() {
  if (!closed_ && zip_ != nullptr) zipClose(zip_, nullptr);
  zip_ = nullptr;
  closed_ = true;
}

void ZipArchive::Close() {
  if (closed_) return;
  closed_ = true;
  void* zip = zip_;
  zip_ = nullptr;
  if (zip == nullptr || zipClose(zip, nullptr) != ZIP_OK) throw ZipArchiveException(L"zipClose failed.");
}

int ZipArchive::AddFile(const std::string& name, const void* data, std::uint32_t size) {
  if (closed_) throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
  // No file information: the entry's date and time fields stay zero.
  if (zipOpenNewFileInZip(zip_, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
  }
  if (zipWriteInFileInZip(zip_, data, size) != ZIP_OK) throw ZipArchiveException(L"zipWriteInFileInZip failed.");
  return 0;
}

}  // namespace diag

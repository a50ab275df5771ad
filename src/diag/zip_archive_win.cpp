// The Windows build's archive writer: minizip has no build for this
// compiler, so the few records the error report needs are written here
// over zlib. Each entry is deflated (raw, zlib's default level) straight
// from memory to the file in blocks, its local header written before the
// data and given its compressed size afterwards; the central directory and
// the end record follow at the close. Names are stored as given, without
// the UTF-8 flag; dates and attributes are 0.
#include <zlib.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diag/zip_archive.h"
#include "platform/file.h"
#include "platform/text.h"

namespace diag {
namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
constexpr std::uint16_t kDeflated = 8;
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::uint32_t kCompressedSizeAt = 18;  // in the local header

struct Entry {
  std::string name;
  std::uint32_t crc = 0, compressed = 0, size = 0, offset = 0;
};

class Bytes {
 public:
  Bytes& U16(std::uint16_t v) { return Raw(&v, 2); }
  Bytes& U32(std::uint32_t v) { return Raw(&v, 4); }
  Bytes& Text(const std::string& text) { return Raw(text.data(), text.size()); }
  const std::string& data() const { return data_; }

 private:
  Bytes& Raw(const void* bytes, std::size_t size) {
    data_.append(static_cast<const char*>(bytes), size);  // little-endian, as x86 holds them
    return *this;
  }
  std::string data_;
};

}  // namespace

// What ZipArchive's handle points at on Windows.
struct ZipWriter {
  platform::File file;
  std::uint64_t offset = 0;  // where the next record goes
  std::vector<Entry> entries;

  bool Write(std::string_view data) {
    if (!file.WriteAll(data)) return false;
    offset += data.size();
    return true;
  }

  // Offsets and sizes must fit the 32-bit fields (no ZIP64 records), and
  // the count the 16-bit one.
  bool Fits(std::uint64_t more) const {
    return entries.size() < 0xFFFF && offset + more < std::numeric_limits<std::uint32_t>::max();
  }

  bool Deflate(const void* data, std::uint32_t size, Entry& entry) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return false;
    }
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    std::vector<Bytef> out(kBlock);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = size;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, Z_FINISH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
      const std::size_t produced = out.size() - stream.avail_out;
      if (!Fits(produced) || !Write({reinterpret_cast<const char*>(out.data()), produced})) return false;
    }
    entry.compressed = static_cast<std::uint32_t>(stream.total_out);
    return true;
  }

  // Throws as minizip's calls would fail: starting the entry, or writing it.
  void Add(const std::string& name, const void* data, std::uint32_t size) {
    if (name.size() > 0xFFFF || !Fits(30 + name.size())) throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
    Entry entry{name, static_cast<std::uint32_t>(crc32(0, static_cast<const Bytef*>(data), size)), 0, size,
                static_cast<std::uint32_t>(offset)};
    Bytes header;
    header.U32(0x04034b50).U16(kVersion).U16(0).U16(kDeflated).U16(0).U16(0);
    header.U32(entry.crc).U32(0).U32(size).U16(static_cast<std::uint16_t>(name.size())).U16(0).Text(name);
    if (!Write(header.data())) throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
    Bytes compressed;
    if (!Deflate(data, size, entry) ||
        !file.WriteAt(entry.offset + kCompressedSizeAt, compressed.U32(entry.compressed).data())) {
      throw ZipArchiveException(L"zipWriteInFileInZip failed.");
    }
    entries.push_back(std::move(entry));
  }

  bool Finish() {
    const std::uint64_t start = offset;
    Bytes directory;
    for (const Entry& entry : entries) {
      directory.U32(0x02014b50).U16(kVersion).U16(kVersion).U16(0).U16(kDeflated).U16(0).U16(0);
      directory.U32(entry.crc).U32(entry.compressed).U32(entry.size);
      directory.U16(static_cast<std::uint16_t>(entry.name.size())).U16(0).U16(0).U16(0).U16(0).U32(0);
      directory.U32(entry.offset).Text(entry.name);
    }
    const std::size_t size = directory.data().size();
    if (!Fits(size + 22)) return false;
    const auto count = static_cast<std::uint16_t>(entries.size());
    directory.U32(0x06054b50).U16(0).U16(0).U16(count).U16(count);
    directory.U32(static_cast<std::uint32_t>(size)).U32(static_cast<std::uint32_t>(start)).U16(0);
    return Write(directory.data()) && file.Sync();
  }
};

ZipArchive::ZipArchive(const std::wstring& path) {
  auto writer = std::make_unique<ZipWriter>();
  // A new file only: never over a file of that name.
  writer->file = platform::OpenFile(platform::ToUtf8(path),
                                    platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive);
  if (!writer->file.valid()) throw ZipArchiveException(L"zipOpen failed.");
  zip_ = writer.release();
}

ZipArchive::~ZipArchive() {
  auto* writer = static_cast<ZipWriter*>(zip_);
  if (!closed_ && writer) writer->Finish();
  delete writer;
  zip_ = nullptr;
  closed_ = true;
}

void ZipArchive::Close() {
  if (closed_) return;
  closed_ = true;
  std::unique_ptr<ZipWriter> writer(static_cast<ZipWriter*>(zip_));
  zip_ = nullptr;
  if (!writer || !writer->Finish() || !writer->file.Close()) {
    throw ZipArchiveException(L"zipClose failed.");
  }
}

int ZipArchive::AddFile(const std::string& name, const void* data, std::uint32_t size) {
  auto* writer = static_cast<ZipWriter*>(zip_);
  if (closed_ || !writer) throw ZipArchiveException(L"zipOpenNewFileInZip failed.");
  writer->Add(name, data, size);
  return 0;
}

}  // namespace diag

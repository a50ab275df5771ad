#include <windows.h>
#include <shlobj.h>
// The system's macro would rename our RemoveDirectory below.
#undef RemoveDirectory

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/random.h"
#include "platform/text.h"

namespace platform {
namespace {

// The byte whose shared lock marks a file as in use (MarkInUse), far past
// any end: Windows' own byte-range locks, which every opener of the file sees.
// Just below the bytes callers lock with LockByte (2^62 and up): a handle's
// own shared lock would block its exclusive lock of the same byte.
constexpr std::uint64_t kInUseOffset = (1ull << 62) - 1;
// The byte an appending writer holds while it writes. Windows appends in one
// piece by itself; Wine places each write at the end it saw before writing,
// so two appending handles could overwrite each other's lines.
constexpr std::uint64_t kAppendOffset = (1ull << 62) - 2;

HANDLE H(File::Native handle) { return reinterpret_cast<HANDLE>(handle); }

std::wstring Wide(const std::string& path) { return FromUtf8(path); }

bool Failed() { return false; }  // the system set the last error

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

bool LockRegion(HANDLE file, std::uint64_t offset, std::uint64_t length, DWORD flags) {
  OVERLAPPED at = At(offset);
  return ::LockFileEx(file, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at) != 0;
}

// An exclusive lock of one byte, waited for at most `within`.
bool LockByteWithin(HANDLE file, std::uint64_t offset, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!LockRegion(file, offset, 1, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
    if (::GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) return false;
    ::Sleep(10);
  }
  return true;
}

// How long an appending write waits for another writer's line to end.
constexpr std::chrono::milliseconds kAppendWait{2000};

bool UnlockRegion(HANDLE file, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED at = At(offset);
  return ::UnlockFileEx(file, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at) != 0;
}

bool WriteEverything(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return Failed();
    if (written == 0) {
      SetLastError(kErrorDiskFull);
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

std::optional<FileInfo> InfoOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(file, &data)) return std::nullopt;
  FileInfo info;
  info.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.directory = !info.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.link && !info.directory && ::GetFileType(file) == FILE_TYPE_DISK;
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.device = data.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  return info;  // owner 0 and mode 0: access is the ACL's business
}

// The file pointer, kept across a positioned read (a synchronous handle's
// read at an offset moves it).
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE file) : file_(file) {
    LARGE_INTEGER zero{};
    kept_ = ::SetFilePointerEx(file_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepPosition() {
    if (kept_) ::SetFilePointerEx(file_, position_, nullptr, FILE_BEGIN);
  }

 private:
  HANDLE file_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

// Opens for the given access as POSIX files behave (folders too): others may
// read, write, rename and delete it meanwhile (the program's own locks say
// when a file is in use; `share` may allow less), and no program we start
// inherits the handle.
// A drive without its medium asks no question in a message box: the open
// just fails (for this thread, for the open's duration).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags, DWORD share = kShareAll) {
  DWORD previous = 0;
  const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  const HANDLE handle =
      ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  const DWORD error = ::GetLastError();
  if (quiet) ::SetThreadErrorMode(previous, nullptr);
  ::SetLastError(error);
  return handle;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    appends_ = other.appends_;
    other.handle_ = kInvalid;
  }
  return *this;
}

bool File::Close() {
  if (handle_ == kInvalid) return true;
  const HANDLE file = H(handle_);
  handle_ = kInvalid;
  return ::CloseHandle(file) != 0;
}

bool File::WriteAll(std::string_view data) {
  if (!appends_ || data.empty()) return WriteEverything(H(handle_), data);
  // A writer that holds the lock for longer than a line takes is stopped
  // (a process frozen for its crash dump): the line goes without the lock
  // rather than never.
  const bool locked = LockByteWithin(H(handle_), kAppendOffset, kAppendWait);
  const bool written = WriteEverything(H(handle_), data);
  const DWORD error = ::GetLastError();
  if (locked) UnlockRegion(H(handle_), kAppendOffset, 1);
  ::SetLastError(error);
  return written;
}

bool File::WriteAt(std::uint64_t offset, std::string_view data) {
  const KeepPosition keep(H(handle_));
  while (!data.empty()) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(H(handle_), data.data(), chunk, &written, &at)) return Failed();
    if (written == 0) {
      SetLastError(kErrorDiskFull);
      return false;
    }
    data.remove_prefix(written);
    offset += written;
  }
  return true;
}

bool File::ReadAt(std::uint64_t offset, std::size_t length, std::string& out) const {
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const long long n = ReadSomeAt(offset + done, out.data() + done, length - done);
    if (n < 0) return false;
    if (n == 0) {
      SetLastError(kErrorHandleEof);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

long long File::Read(void* buffer, std::size_t length) {
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  if (!::ReadFile(H(handle_), buffer, chunk, &read, nullptr)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return read;
}

long long File::ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  const KeepPosition keep(H(handle_));
  OVERLAPPED at = At(offset);
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
  if (!::ReadFile(H(handle_), buffer, chunk, &read, &at)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return read;
}

std::optional<FileInfo> File::Info() const { return InfoOf(H(handle_)); }

bool File::Truncate(std::uint64_t size) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) && ::SetEndOfFile(H(handle_));
}

bool File::SeekToEnd() {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(H(handle_), zero, nullptr, FILE_END) != 0;
}

bool File::Sync() { return ::FlushFileBuffers(H(handle_)) != 0; }

bool File::LockRange(std::uint64_t length) {
  return LockRegion(H(handle_), 0, length, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}

bool File::UnlockRange(std::uint64_t length) { return UnlockRegion(H(handle_), 0, length); }

bool File::LockByte(std::uint64_t offset, std::chrono::milliseconds within) {
  return LockByteWithin(H(handle_), offset, within);
}

bool File::UnlockByte(std::uint64_t offset) { return UnlockRegion(H(handle_), offset, 1); }

// Windows tells no one of another opener; what a package needs is read
// from the file itself (the file check after the download).
File::Exclusivity File::KeepOthersOut() { return Exclusivity::Unsupported; }

bool File::OthersKeptOut() const { return false; }

void File::LetOthersIn() {}

bool File::TryLockExclusive() {
  // The whole file and beyond (the in-use byte included).
  return LockRegion(H(handle_), 0, ~0ull, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}

bool File::MarkInUse() { return LockRegion(H(handle_), kInUseOffset, 1, LOCKFILE_FAIL_IMMEDIATELY); }

File OpenFile(const std::string& path, unsigned flags, unsigned /*permissions*/) {
  DWORD access = 0;
  if (flags & kOpenRead) access |= GENERIC_READ;
  if (flags & kOpenWrite) access |= (flags & kOpenAppend) ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
  if (access == 0) access = GENERIC_READ;
  if ((flags & kOpenAppend) && (flags & kOpenRead)) access |= GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & kOpenCreate) && (flags & kOpenExclusive)) {
    disposition = CREATE_NEW;
  } else if ((flags & kOpenCreate) && (flags & kOpenTruncate)) {
    disposition = CREATE_ALWAYS;
  } else if (flags & kOpenCreate) {
    disposition = OPEN_ALWAYS;
  } else if (flags & kOpenTruncate) {
    disposition = TRUNCATE_EXISTING;
  }
  // A link is opened as itself (and then refused) where it must not be followed.
  const DWORD special = (flags & kOpenNoFollow) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  const DWORD share = (flags & kOpenDenyOthersChanges) ? FILE_SHARE_READ : kShareAll;
  const HANDLE handle = Open(Wide(path), access, disposition, special, share);
  if (handle == INVALID_HANDLE_VALUE) return File();
  File file(reinterpret_cast<File::Native>(handle), (flags & kOpenAppend) != 0);
  if (flags & (kOpenNoFollow | kOpenRegularOnly)) {
    const auto info = InfoOf(handle);
    if (!info || ((flags & kOpenRegularOnly) && !info->regular) || ((flags & kOpenNoFollow) && info->link)) {
      SetLastError(kErrorInvalidData);
      return File();
    }
  }
  if ((flags & kOpenAppend) && !file.SeekToEnd()) return File();
  return file;
}

namespace {

// What changes when the file's content does: its size and times.
struct Stamp {
  LARGE_INTEGER change{}, write{}, size{};
  bool operator==(const Stamp& o) const {
    return change.QuadPart == o.change.QuadPart && write.QuadPart == o.write.QuadPart &&
           size.QuadPart == o.size.QuadPart;
  }
};

std::optional<Stamp> StampOf(HANDLE file) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return std::nullopt;
  }
  return Stamp{basic.ChangeTime, basic.LastWriteTime, standard.EndOfFile};
}

}  // namespace

// The writer shares reading alone, so a handle shared for reading alone can
// be had only once it is closed: a handle that lets writers in bridges the
// moment between, and a writer that came in then shows as a refusal or a
// changed stamp.
File ReopenToStart(File writer) {
  const auto before = StampOf(H(writer.native()));
  const HANDLE bridge = ::ReOpenFile(H(writer.native()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  if (!before || bridge == INVALID_HANDLE_VALUE) return File();
  File bridged(reinterpret_cast<File::Native>(bridge));
  writer.Close();
  const HANDLE image = ::ReOpenFile(bridge, GENERIC_READ | FILE_EXECUTE, FILE_SHARE_READ, 0);
  if (image == INVALID_HANDLE_VALUE) {
    SetLastError(kErrorSharingViolation);
    return File();
  }
  File held(reinterpret_cast<File::Native>(image));
  if (StampOf(image) != before) {
    SetLastError(kErrorSharingViolation);
    return File();
  }
  return held;
}

std::string FolderLockFile(const std::string& folder) { return ToUtf8(JoinPath(FromUtf8(folder), L".lock")); }

// A folder's handle cannot carry a range lock: the lock is a file inside
// it, opened with no sharing at all.
File TryLockFolder(const std::string& folder) {
  const HANDLE handle = ::CreateFileW(Wide(FolderLockFile(folder)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return File();
  return File(reinterpret_cast<File::Native>(handle));
}

std::optional<FileInfo> StatPath(const std::string& path, bool followLinks) {
  const HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  auto info = InfoOf(handle);
  ::CloseHandle(handle);
  // Wine shows a link only in the path's attributes, not the handle's.
  if (info && !followLinks && !info->link) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      info->link = true;
      info->regular = info->directory = false;
    }
  }
  return info;
}

bool PathExists(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsRegularFile(const std::string& path) {
  const auto info = StatPath(path);
  return info && info->regular;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  File file = OpenFile(path, kOpenRead | kOpenRegularOnly);
  if (!file.valid()) return std::nullopt;
  const auto info = file.Info();
  if (!info) return std::nullopt;
  if (info->size > limit) {
    SetLastError(kErrorInvalidData);
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info->size));
  char buffer[64 * 1024];
  while (true) {
    const long long n = file.Read(buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (content.size() + static_cast<std::size_t>(n) > limit) {
      SetLastError(kErrorInvalidData);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  SetLastError(0);
  return content;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

bool RemoveFileUnlessInUse(const std::string& path) {
  const HANDLE handle =
      Open(Wide(path), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (handle != INVALID_HANDLE_VALUE) {
    // The in-use byte is held (shared) by whoever writes the file.
    const bool free = LockRegion(handle, kInUseOffset, 1, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    if (free) UnlockRegion(handle, kInUseOffset, 1);
    ::CloseHandle(handle);
    if (!free) {
      SetLastError(kErrorSharingViolation);
      return false;
    }
  }
  return RemoveFile(path);
}

bool RemoveDirectory(const std::string& path) { return ::RemoveDirectoryW(Wide(path).c_str()) != 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool LinkFile(const std::string& existing, const std::string& newName) {
  return ::CreateHardLinkW(Wide(newName).c_str(), Wide(existing).c_str(), nullptr) != 0;
}

bool ChangeMode(const std::string& path, unsigned /*permissions*/) {
  return PathExists(path);  // access is the ACL's business, which the folder gives
}

bool CreateNewDirectory(const std::string& path, unsigned /*permissions*/) {
  return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
}

std::string CreateUniqueDirectory(const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6] = {};
    if (!RandomBytes(random, sizeof random)) return {};
    std::string path = prefix;
    for (unsigned char r : random) path += kLetters[r % (sizeof kLetters - 1)];
    if (CreateNewDirectory(path, 0700)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileW((Wide(path) + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>();
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(ToUtf8(name));
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

std::uint32_t CurrentUserId() { return 0; }  // owners are not compared on Windows: FileInfo::owner is 0 too

bool IsPrivileged() { return ::IsUserAnAdmin() != 0; }

}  // namespace platform

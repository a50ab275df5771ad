/*
 * Implements the platform file layer on POSIX. A File wraps a descriptor, and its calls retry on
 * EINTR and report failure through Failed, which sets the last error and gives false, -1, nullopt
 * or an invalid File. Locking comes in three kinds: open-file-description record locks for ranges
 * and single bytes, flock for whole-file exclusive and shared "in use" marks, and leases for
 * seeing other openers. ReopenToStart hands a written file to a fresh read-only descriptor only
 * once no writer is left and its stat stamp is unchanged.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/last_error.h"
#include "platform/stdio_file_posix.h"

namespace platform {
namespace {

// Records errno as the last error and returns false, so callers can write `call() == 0 ||
// Failed()`; it must run before anything else can overwrite errno.
bool Failed() {
  SetLastError(ErrorFromErrno(errno));
  return false;
}

// The mode keeps only the permission, setuid, setgid and sticky bits (07777); the file type goes
// into the three flags instead.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.link = S_ISLNK(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.owner = st.st_uid;
  info.mode = st.st_mode & 07777;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  return info;
}

// Locks or unlocks bytes 0 up to length without waiting. An OFD lock belongs to the open file
// description, so two Files in one process conflict with each other. A length of 0 means up to the
// end of the file and beyond.
bool SetRangeLock(int fd, std::uint64_t length, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0 || Failed();
}

}  // namespace

// Closes this object's own descriptor first; other is left invalid, so a later Close on it does
// nothing.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    appends_ = other.appends_;
    other.handle_ = kInvalid;
  }
  return *this;
}

// The handle is cleared before close, so the File is invalid afterwards even when close reports an
// error.
bool File::Close() {
  if (handle_ == kInvalid) return true;
  const int fd = static_cast<int>(handle_);
  handle_ = kInvalid;
  return ::close(fd) == 0 || Failed();
}

// Loops over short writes; a write of zero bytes is reported as a full disk rather than looping
// forever.
bool File::WriteAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(handle_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    if (n == 0) {
      SetLastError(kErrorDiskFull);  // nothing written
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// pwrite leaves the file position alone. Example: after writing "abcdef", WriteAt(2, "XY") changes
// bytes 2 and 3, and a following WriteAll still continues at byte 6. If only one byte went out,
// offset becomes 3 and "Y" is retried.
bool File::WriteAt(std::uint64_t offset, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(handle_, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    if (n == 0) {
      SetLastError(kErrorDiskFull);  // nothing written
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Succeeds only with exactly length bytes; reaching the end sooner gives kErrorHandleEof. On
// failure out keeps its resized length with partly read contents.
bool File::ReadAt(std::uint64_t offset, std::size_t length, std::string& out) const {
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(handle_, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed();
    if (n == 0) {
      SetLastError(kErrorHandleEof);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A single read, so fewer than length bytes may come back; 0 means end of file, and -1 comes with
// the last error set.
long long File::Read(void* buffer, std::size_t length) {
  while (true) {
    const ssize_t n = ::read(handle_, buffer, length);
    if (n >= 0) return n;
    if (errno != EINTR) {
      Failed();
      return -1;
    }
  }
}

long long File::ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  while (true) {
    const ssize_t n = ::pread(handle_, buffer, length, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) {
      Failed();
      return -1;
    }
  }
}

std::optional<FileInfo> File::Info() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    Failed();
    return std::nullopt;
  }
  return InfoOf(st);
}

// The position is moved to the new size too, so a following WriteAll continues at the cut.
// Example: Truncate(4) on a 10-byte file, then WriteAll("z") gives 5 bytes.
bool File::Truncate(std::uint64_t size) {
  return (::ftruncate(handle_, static_cast<off_t>(size)) == 0 && ::lseek(handle_, static_cast<off_t>(size), SEEK_SET) >= 0) ||
         Failed();
}

bool File::SeekToEnd() { return ::lseek(handle_, 0, SEEK_END) >= 0 || Failed(); }

bool File::Sync() { return ::fsync(handle_) == 0 || Failed(); }

bool File::LockRange(std::uint64_t length) { return SetRangeLock(handle_, length, F_WRLCK); }

bool File::UnlockRange(std::uint64_t length) { return SetRangeLock(handle_, length, F_UNLCK); }

// Polls a non-blocking lock on one byte, 10 ms apart, until the deadline. EAGAIN or EACCES means
// another description holds the byte, and EINTR is retried without sleeping. Any other error, or a
// passed deadline, fails with errno recorded. With within of 0 only one attempt is made.
bool File::LockByte(std::uint64_t offset, std::chrono::milliseconds within) {
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = static_cast<off_t>(offset);
  byte.l_len = 1;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (::fcntl(handle_, F_OFD_SETLK, &byte) != 0) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      return Failed();
    }
    if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool File::UnlockByte(std::uint64_t offset) {
  struct flock byte {};
  byte.l_type = F_UNLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = static_cast<off_t>(offset);
  byte.l_len = 1;
  return ::fcntl(handle_, F_OFD_SETLK, &byte) == 0 || Failed();
}

File::Exclusivity File::KeepOthersOut() {
  // The system tells a lease holder of an opener with SIGIO, whose default
  // ends the process; we ask F_GETLEASE instead.
  static const bool ignored = [] { return ::signal(SIGIO, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
  // A write lease is granted only while no other descriptor has the file open. EAGAIN or EBUSY
  // means someone does; any other refusal means leases cannot be used here.
  if (::fcntl(handle_, F_SETLEASE, F_WRLCK) == 0) return Exclusivity::Kept;
  const int error = errno;
  Failed();
  return error == EAGAIN || error == EBUSY ? Exclusivity::SharedAlready : Exclusivity::Unsupported;
}

// True only while F_GETLEASE reports the write lease still held; an error returns -1 and so reads
// as false.
bool File::OthersKeptOut() const { return ::fcntl(handle_, F_GETLEASE) == F_WRLCK; }

void File::LetOthersIn() { ::fcntl(handle_, F_SETLEASE, F_UNLCK); }

// flock locks are separate from the fcntl record locks above. This exclusive lock fails at once
// while any other description holds MarkInUse's shared lock, and the reverse holds too.
bool File::TryLockExclusive() { return ::flock(handle_, LOCK_EX | LOCK_NB) == 0 || Failed(); }

bool File::MarkInUse() { return ::flock(handle_, LOCK_SH | LOCK_NB) == 0 || Failed(); }

// Takes the writer by value, so the caller's descriptor is given up whatever the outcome. The
// stamp is taken first and the lease is released. The file is then reopened through /proc/self/fd
// and the writer is closed. After that a read lease is tried until no writer remains, and the
// stamp is compared again.
File ReopenToStart(File writer) {
  struct stat before {};
  if (::fstat(writer.native(), &before) != 0) {
    Failed();
    return File();
  }
  writer.LetOthersIn();
  // A descriptor of its own, to read and execute the same file, whatever
  // its name is now.
  File reader(::open(("/proc/self/fd/" + std::to_string(writer.native())).c_str(), O_RDONLY | O_CLOEXEC));
  if (!reader.valid()) {
    Failed();
    return File();
  }
  writer.Close();
  // A read lease is refused while anybody has the file open to write;
  // where the file system has no leases, the start itself refuses a file
  // open to write. A child another thread of ours forked shares the closed
  // writer until it execs: that moment is waited out.
  bool writers = true;
  // Up to 50 attempts 10 ms apart, so a writer is waited out for about half a second.
  for (int attempt = 0; attempt < 50 && writers; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stays true only while the lease is refused with EAGAIN. Any other refusal, such as no lease
    // support, ends the loop with writers false, leaving the stamp check to decide.
    writers = ::fcntl(reader.native(), F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
  }
  struct stat after {};
  // Any change in identity, size or change time, or a writer still present, gives
  // kErrorSharingViolation.
  if (writers || ::fstat(reader.native(), &after) != 0 || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev || after.st_size != before.st_size ||
      after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
    SetLastError(kErrorSharingViolation);
    return File();
  }
  return reader;
}

// Locks the folder's own descriptor, opened read-only without following a link; no separate lock
// file is needed, hence the empty FolderLockFile.
File TryLockFolder(const std::string& folder) {
  File file = OpenFile(folder, kOpenRead | kOpenNoFollow);
  if (!file.valid() || !file.TryLockExclusive()) return File();
  return file;
}

std::string FolderLockFile(const std::string&) { return {}; }

// Write without read opens write-only; with neither, read-only. For example, read, write and
// create with 0700 become O_RDWR|O_CREAT|O_CLOEXEC, and permissions only matter when the file is
// created.
File OpenFile(const std::string& path, unsigned flags, unsigned permissions) {
  int mode = O_CLOEXEC;
  if ((flags & kOpenRead) && (flags & kOpenWrite)) {
    mode |= O_RDWR;
  } else if (flags & kOpenWrite) {
    mode |= O_WRONLY;
  } else {
    mode |= O_RDONLY;
  }
  if (flags & kOpenCreate) mode |= O_CREAT;
  if (flags & kOpenTruncate) mode |= O_TRUNC;
  if (flags & kOpenAppend) mode |= O_APPEND;
  if (flags & kOpenExclusive) mode |= O_EXCL;
  if (flags & kOpenNoFollow) mode |= O_NOFOLLOW;
  // kOpenRegularOnly opens non-blocking so a FIFO or device cannot hang the open; the flag is
  // cleared below once the file proves regular.
  if (flags & kOpenRegularOnly) mode |= O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), mode, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Failed();
    return File();
  }
  File file(fd);
  if (flags & kOpenRegularOnly) {
    // The type is checked on the open file, so a swap after a check cannot fool it.
    const auto info = file.Info();
    if (!info || !info->regular) {
      SetLastError(kErrorInvalidData);
      return File();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return file;
}

std::optional<FileInfo> StatPath(const std::string& path, bool followLinks) {
  struct stat st {};
  // Without followLinks, lstat makes a link report itself instead of its target.
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    Failed();
    return std::nullopt;
  }
  return InfoOf(st);
}

// Any failure, a denied permission included, counts as absent and leaves the last error set.
bool PathExists(const std::string& path) { return StatPath(path).has_value(); }

bool IsRegularFile(const std::string& path) {
  const auto info = StatPath(path);
  return info && info->regular;
}

bool IsDirectory(const std::string& path) {
  const auto info = StatPath(path);
  return info && info->directory;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  // Non-blocking, so that opening a FIFO never waits for a writer; the
  // type is checked on the open file, so a swap after a check cannot fool it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Failed();
    return std::nullopt;
  }
  File file(fd);
  const auto info = file.Info();
  if (!info) return std::nullopt;
  // Example: with a limit of 100, a file measured at 80 bytes that grows to 130 passes here but
  // fails in the loop below.
  if (!info->regular || info->size > limit) {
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
    // The file may have grown since it was measured: the limit still holds.
    if (content.size() + static_cast<std::size_t>(n) > limit) {
      SetLastError(kErrorInvalidData);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  // Success clears the last error.
  SetLastError(0);
  return content;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || Failed(); }

bool RemoveFileUnlessInUse(const std::string& path) {
  // Non-blocking, so that a FIFO never waits for a writer; an exclusive
  // lock fails while any open description holds the shared "in use" mark.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0) {
    File file(fd);
    // EWOULDBLOCK means a shared in-use mark is held and becomes kErrorSharingViolation; other
    // errors keep their errno meaning.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      SetLastError(errno == EWOULDBLOCK ? kErrorSharingViolation : ErrorFromErrno(errno));
      return false;
    }
  }
  // A symbolic link (or a file we may not read) is removed as a name.
  return RemoveFile(path);
}

// Only these four modes are accepted. "wbx" fails if the path exists or is a link, and a new file
// is created with 0600 before the umask.
std::FILE* OpenStdioFile(const std::string& path, std::string_view mode) {
  int flags = 0;
  if (mode == "rb") {
    flags = O_RDONLY;
  } else if (mode == "r+b") {
    flags = O_RDWR;
  } else if (mode == "wb") {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else if (mode == "wbx") {
    flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  } else {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    Failed();
    return nullptr;
  }
  // "wbx" is passed to fdopen as "wb", since creation was already settled by the open flags.
  std::FILE* stream = ::fdopen(fd, mode == "rb" ? "rb" : mode == "r+b" ? "r+b" : "wb");
  if (stream == nullptr) {
    Failed();
    ::close(fd);
  }
  return stream;
}

bool RemoveDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0 || Failed(); }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 || Failed();
}

bool LinkFile(const std::string& existing, const std::string& newName) {
  return ::link(existing.c_str(), newName.c_str()) == 0 || Failed();
}

bool ChangeMode(const std::string& path, unsigned permissions) {
  return ::chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0 || Failed();
}

bool CreateNewDirectory(const std::string& path, unsigned permissions) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(permissions)) == 0 || Failed();
}

std::string CreateUniqueDirectory(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  // mkdtemp replaces the six X's and creates the directory with mode 0700; failure gives an empty
  // string.
  if (::mkdtemp(path.data()) == nullptr) {
    Failed();
    return {};
  }
  return path;
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (!folder) {
    Failed();
    return std::nullopt;
  }
  std::vector<std::string> names;
  // Names come in readdir's order, unsorted, without "." and "..".
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

std::uint32_t CurrentUserId() { return ::geteuid(); }

// Only the effective user id 0 counts as privileged.
bool IsPrivileged() { return ::geteuid() == 0; }

}  // namespace platform

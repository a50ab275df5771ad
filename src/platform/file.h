// Files through descriptors that close themselves, and the file operations
// the program needs. Every descriptor is opened close-on-exec, so that no
// program we start inherits one. Failures set the last error (Windows code
// space) and return false or nothing; nothing here throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How OpenFile opens: a set of these bits.
enum OpenFlags : unsigned {
  kOpenRead = 1,
  kOpenWrite = 2,
  kOpenCreate = 4,      // create when missing
  kOpenTruncate = 8,    // empty an existing file
  kOpenAppend = 16,     // every write goes to the end, also when another process shares the file
  kOpenExclusive = 32,  // with kOpenCreate: fail when the name exists
  kOpenNoFollow = 64,   // fail when the last part of the path is a symbolic link
  // Fail (last error 13) unless the path is a regular file; opening never
  // waits, so a FIFO at the name cannot hold the caller.
  kOpenRegularOnly = 128,
  // Others may read the file while it stays open, but never write, rename
  // or delete it (Windows' sharing; Linux has no such thing, see
  // KeepOthersOut).
  kOpenDenyOthersChanges = 256,
};

struct FileInfo {
  bool regular = false;
  bool directory = false;
  // A symbolic link, or on Windows any reparse point (a junction too);
  // neither regular nor a directory. Seen only when links are not followed.
  bool link = false;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;   // user id (Linux; 0 on Windows, whose access is the ACL's business)
  std::uint32_t mode = 0;    // permission bits (Linux; 0 on Windows)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// An open file. Move-only; closing is the destructor's job (or Close).
class File {
 public:
  File() = default;
  // The system's handle: a descriptor on Linux, a HANDLE on Windows.
  using Native = std::intptr_t;
  static constexpr Native kInvalid = -1;

  // `appends`: opened to append (kOpenAppend), every write goes to the end.
  explicit File(Native handle, bool appends = false) : handle_(handle), appends_(appends) {}
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_), appends_(other.appends_) { other.handle_ = kInvalid; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool valid() const { return handle_ != kInvalid; }
  Native native() const { return handle_; }
  // False when closing reported an error (data may not have reached the disk).
  bool Close();

  // Writes all of `data` (retrying short writes); false on an error. A file
  // opened to append gets the data in one piece at its end, also when other
  // handles append at the same time.
  bool WriteAll(std::string_view data);
  // Writes all of `data` at `offset`, leaving the position alone.
  bool WriteAt(std::uint64_t offset, std::string_view data);
  // Reads exactly `length` bytes at `offset`; false on an error or an early end.
  bool ReadAt(std::uint64_t offset, std::size_t length, std::string& out) const;
  // Reads up to `length` bytes at the current position; the count (0 at
  // the end), or -1 on an error.
  long long Read(void* buffer, std::size_t length);
  // The same at `offset`, leaving the position alone.
  long long ReadSomeAt(std::uint64_t offset, void* buffer, std::size_t length) const;
  std::optional<FileInfo> Info() const;
  bool Truncate(std::uint64_t size);
  bool SeekToEnd();
  bool Sync();
  // An advisory write lock of [0, length) against other writers (an open
  // file description lock, so it follows this File, not the process).
  bool LockRange(std::uint64_t length);
  bool UnlockRange(std::uint64_t length);
  // Waits, at most `within`, for an exclusive advisory lock of the one byte
  // at `offset` (far past the end, it guards no data but a step that every
  // opener of the file takes in turn, processes or not); released by
  // UnlockByte or when the file is closed. False when it did not come in
  // time: a holder may never let go (a process stopped for its crash dump).
  // Offsets from 2^62 up (below it lies the in-use mark).
  bool LockByte(std::uint64_t offset, std::chrono::milliseconds within);
  bool UnlockByte(std::uint64_t offset);
  // An exclusive lock of the whole file without waiting (Linux: flock;
  // Windows: LockFileEx of every byte).
  bool TryLockExclusive();
  // Keeps other programs from changing the file unseen while it stays
  // open: from now on, anybody else opening or truncating it is noticed
  // (OthersKeptOut turns false). Kept when no other program has it open
  // now; SharedAlready when one does; Unsupported when the file system
  // offers no such guard (always, on Windows). (Linux: a write lease; the
  // opener waits until we let go with LetOthersIn, or the system takes the
  // lease after a while.)
  enum class Exclusivity { Kept, SharedAlready, Unsupported };
  Exclusivity KeepOthersOut();
  // Whether the guard KeepOthersOut gave is still whole.
  bool OthersKeptOut() const;
  // Gives the guard up, so that a program that asked to open the file goes on.
  void LetOthersIn();
  // Marks the file as in use for as long as it stays open (a shared lock:
  // Linux flock, Windows LockFileEx of one byte below the step locks), so
  // that RemoveFileUnlessInUse leaves it alone, as Windows keeps an open
  // file from being deleted.
  bool MarkInUse();

 private:
  Native handle_ = kInvalid;
  bool appends_ = false;
};

// Opens `path`; an invalid File on failure. `permissions` apply when the
// file is created.
File OpenFile(const std::string& path, unsigned flags, unsigned permissions = 0600);

// Turns `writer`, this program's only descriptor of a file it wrote and
// checked, into one to start the file from (SpawnImage); `writer` is
// closed. As long as the result stays open nobody can change the file
// (Windows: it is shared for reading alone; Linux: a read lease, which an
// opener to write waits for). Invalid, with last error 32, when another
// program holds the file open to write or changed it meanwhile.
File ReopenToStart(File writer);

// What a path names, following links (or not, with `followLinks` false);
// nothing when it does not exist or cannot be examined.
std::optional<FileInfo> StatPath(const std::string& path, bool followLinks = true);

bool PathExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// Reads a whole regular file of at most `limit` bytes. Nothing when the
// path is missing, is not a regular file (a FIFO, a device, a folder), is
// larger than the limit or cannot be read to its end; the last error then
// says why (2 missing, 13 not a regular file or too large, ...).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit);

bool RemoveFile(const std::string& path);
// Removes a file unless an open descriptor somewhere marks it in use
// (File::MarkInUse); then false with last error 32.
bool RemoveFileUnlessInUse(const std::string& path);
bool RemoveDirectory(const std::string& path);  // only when empty
bool RenameFile(const std::string& from, const std::string& to);
bool LinkFile(const std::string& existing, const std::string& newName);
bool ChangeMode(const std::string& path, unsigned permissions);

// Creates a folder that did not exist before, with `permissions`; false
// when the name is taken or it cannot be made.
bool CreateNewDirectory(const std::string& path, unsigned permissions);

// Creates a new folder named `prefix` followed by six random characters,
// mode 0700, owned by us; its path (without a trailing slash), or empty.
std::string CreateUniqueDirectory(const std::string& prefix);

// An exclusive lock on a folder, taken without waiting and held for as long
// as the returned file stays open (the system lets it go with the process).
// Linux: flock on the folder itself. Windows: the folder's lock file
// (FolderLockFile), held open so that nobody else can open or delete it.
// Invalid when another holds it or the folder cannot be locked.
File TryLockFolder(const std::string& folder);

// The file inside `folder` that TryLockFolder keeps (Windows), or empty
// (Linux: the folder itself is locked). It goes with the folder.
std::string FolderLockFile(const std::string& folder);

// The names in a folder (not "." and ".."), in the order the file system
// gives them; nothing when it cannot be listed.
std::optional<std::vector<std::string>> ListDirectory(const std::string& path);

// The user this process runs as (effective id), and whether that is root.
std::uint32_t CurrentUserId();
bool IsPrivileged();

}  // namespace platform

/*
 * Keeps the Linux registry in SQLite, in two tables. The keys table holds every key path and its
 * parents; the vals table holds the values. Both are keyed by lower-cased UTF-8 forms while
 * keeping the spelling first given. Each public call opens its own connection through Open, reads
 * directly or writes inside WriteTransaction, and closes it when the Db handle goes out of scope.
 * Only writes create the folder, the file and the schema; reads never create anything. SQLite
 * failures are turned into the Windows error codes the callers expect.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace platform {
namespace {

// How long a call waits for another connection's lock before SQLite gives up with busy, which
// reads as a sharing violation.
constexpr int kBusyTimeoutMs = 10'000;

// Applied at the start of every write transaction. seq orders a key's values by first write,
// counting across the whole table rather than per key.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(path_fold TEXT PRIMARY KEY, path TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS vals(key_fold TEXT NOT NULL, name_fold TEXT NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, seq INTEGER NOT NULL,"
    " PRIMARY KEY(key_fold, name_fold)) WITHOUT ROWID;";

struct KeyName {
  std::string path;  // segments joined by backslashes, as given
  std::string fold;  // the same, lower-cased
};

KeyName NormaliseKey(std::wstring_view keyPath) {
  std::wstring joined;
  std::size_t start = 0;
  while (start <= keyPath.size()) {
    std::size_t end = keyPath.find(L'\\', start);
    if (end == std::wstring_view::npos) end = keyPath.size();
    if (end > start) {
      if (!joined.empty()) joined += L'\\';
      joined.append(keyPath.substr(start, end - start));
    }
    start = end + 1;
  }
  return KeyName{ToUtf8(joined), ToUtf8(ToLower(joined))};
}

// Value names fold the same way as key paths, so lookups ignore letter case.
std::string Fold(std::wstring_view name) { return ToUtf8(ToLower(name)); }

// Maps a SQLite result to the Windows code space.
std::uint32_t ErrorFromSqlite(int rc) {
  // rc may be an extended code; its low byte is the primary code the cases test.
  switch (rc & 0xFF) {
    // A failed open leaves its reason in errno, which Open clears first. Only permission or
    // read-only file system errors read as access denied; anything else, such as a missing file,
    // reads as not found.
    case SQLITE_CANTOPEN: return errno == EACCES || errno == EPERM || errno == EROFS ? kErrorAccessDenied
                                                                                      : kErrorFileNotFound;
    case SQLITE_PERM: case SQLITE_READONLY: case SQLITE_AUTH: return kErrorAccessDenied;
    case SQLITE_NOTADB: case SQLITE_CORRUPT: return kErrorInvalidData;
    case SQLITE_BUSY: case SQLITE_LOCKED: return kErrorSharingViolation;
    default: return kErrorGeneralFailure;
  }
}

// Closing through these unique_ptr types ends each connection and statement on every return path.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

enum class Access { Read, Write };

// Reads never create anything. Writes first make the folder and the file here, so their
// permissions are set before SQLite touches them.
Db Open(RegistryRoot root, Access access) {
  const std::string path = RegistryDatabasePath(root);
  if (path.empty()) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  int flags = SQLITE_OPEN_READONLY;
  if (access == Access::Write) {
    const std::string folder = path.substr(0, path.rfind('/'));
    CreateDirectories(FromUtf8(folder), root == RegistryRoot::CurrentUser ? 0700 : 0755);
    // Create the file ourselves so that the user's store is private from
    // the first moment; the machine store is readable by every user.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, root == RegistryRoot::CurrentUser ? 0600 : 0644);
    if (fd < 0) {
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
    ::close(fd);
    flags = SQLITE_OPEN_READWRITE;
  }
  sqlite3* raw = nullptr;
  errno = 0;
  // NOMUTEX: each connection lives within one call on one thread.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Wrapped before rc is checked because SQLite may hand back a handle even on failure, and that
  // handle must still be closed.
  Db db(raw);
  if (rc != SQLITE_OK) {
    SetLastError(ErrorFromSqlite(rc));
    return nullptr;
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    SetLastError(ErrorFromSqlite(sqlite3_errcode(db)));
    return nullptr;
  }
  return Stmt(raw);
}

void BindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// sqlite3_exec runs each statement of a multi-statement string, which kSchema relies on.
bool Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  SetLastError(ErrorFromSqlite(sqlite3_extended_errcode(db)));
  return false;
}

// Inserts every prefix ending before a backslash, then the whole path: A\B\C yields A, A\B and
// A\B\C. INSERT OR IGNORE keeps an existing key's first spelling.
bool InsertKeyWithParents(sqlite3* db, const KeyName& key) {
  Stmt insert = Prepare(db, "INSERT OR IGNORE INTO keys(path_fold, path) VALUES(?1, ?2)");
  if (!insert) return false;
  for (std::size_t end = 0; end != std::string::npos;) {
    end = key.path.find('\\', end + 1);
    const std::size_t length = end == std::string::npos ? key.path.size() : end;
    // Resetting lets the one prepared statement run once per prefix.
    sqlite3_reset(insert.get());
    // SQLITE_TRANSIENT in BindText makes SQLite copy these temporary substrings before they are
    // destroyed.
    BindText(insert.get(), 1, key.fold.substr(0, length));
    BindText(insert.get(), 2, key.path.substr(0, length));
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      SetLastError(ErrorFromSqlite(sqlite3_extended_errcode(db)));
      return false;
    }
  }
  return true;
}

// Runs `body` in an immediate transaction on the root's database, creating
// the schema and the key first. Rolls back when the body fails.
bool WriteTransaction(RegistryRoot root, const KeyName& key, const std::function<bool(sqlite3*)>& body) {
  // An empty string or a path of only backslashes names no key.
  if (key.path.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Db db = Open(root, Access::Write);
  if (!db) return false;
  // IMMEDIATE takes the write lock at the start, so a competing writer waits here under the busy
  // timeout instead of failing later when upgrading a read lock.
  if (!Exec(db.get(), "BEGIN IMMEDIATE")) return false;
  // Schema, then key, then body, then commit; any false stops the chain with the last error
  // already set.
  if (Exec(db.get(), kSchema) && InsertKeyWithParents(db.get(), key) && body(db.get()) &&
      Exec(db.get(), "COMMIT")) {
    SetLastError(0);
    return true;
  }
  // The error is saved so that the rollback cannot replace it as the reported cause.
  const std::uint32_t error = GetLastError();
  sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  SetLastError(error);
  return false;
}

bool StepDone(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) == SQLITE_DONE) return true;
  SetLastError(ErrorFromSqlite(sqlite3_extended_errcode(db)));
  return false;
}

// Whether the key exists in an open database; sets the last error when not.
bool KeyPresent(sqlite3* db, const KeyName& key) {
  // A failed prepare, for example in a database whose tables were never created, keeps SQLite's
  // error rather than not found.
  Stmt s = Prepare(db, "SELECT 1 FROM keys WHERE path_fold = ?1");
  if (!s) return false;
  BindText(s.get(), 1, key.fold);
  if (sqlite3_step(s.get()) == SQLITE_ROW) return true;
  SetLastError(kErrorFileNotFound);
  return false;
}

// Expects the data blob in the column right after the type. SQLite returns a null pointer for a
// zero-length blob, which leaves data empty.
RegistryValue ReadValueColumns(sqlite3_stmt* s, int typeColumn) {
  RegistryValue value;
  value.type = static_cast<std::uint32_t>(sqlite3_column_int64(s, typeColumn));
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, typeColumn + 1));
  const int size = sqlite3_column_bytes(s, typeColumn + 1);
  if (bytes && size > 0) value.data.assign(bytes, bytes + size);
  return value;
}

}  // namespace

std::string RegistryDatabasePath(RegistryRoot root) {
  // The machine store lies under the sysroot. The user path is empty when the roaming folder is
  // unknown, which Open reports as not found.
  if (root == RegistryRoot::LocalMachine) return ToUtf8(GetSysroot()) + "/var/lib/registry/machine.db";
  const std::wstring roaming = GetKnownFolderPath(KnownFolder::RoamingAppData);
  return roaming.empty() ? std::string() : ToUtf8(roaming) + "/registry/user.db";
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::wstring_view keyPath,
                                                std::wstring_view name) {
  Db db = Open(root, Access::Read);
  if (!db) return std::nullopt;
  const KeyName key = NormaliseKey(keyPath);
  // The key's existence is not checked: a missing key and a missing value both end in SQLITE_DONE
  // and read as not found.
  Stmt s = Prepare(db.get(), "SELECT type, data FROM vals WHERE key_fold = ?1 AND name_fold = ?2");
  if (!s) return std::nullopt;
  BindText(s.get(), 1, key.fold);
  BindText(s.get(), 2, Fold(name));
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    SetLastError(0);
    return ReadValueColumns(s.get(), 0);
  }
  SetLastError(rc == SQLITE_DONE ? kErrorFileNotFound : ErrorFromSqlite(sqlite3_extended_errcode(db.get())));
  return std::nullopt;
}

bool RegistryKeyExists(RegistryRoot root, std::wstring_view keyPath) {
  Db db = Open(root, Access::Read);
  return db && KeyPresent(db.get(), NormaliseKey(keyPath));
}

std::optional<std::vector<NamedRegistryValue>> ListRegistryValues(RegistryRoot root, std::wstring_view keyPath) {
  Db db = Open(root, Access::Read);
  const KeyName key = NormaliseKey(keyPath);
  // Checking the key first tells apart an existing key with no values, which gives an empty list,
  // from an absent key, which gives nothing.
  if (!db || !KeyPresent(db.get(), key)) return std::nullopt;
  Stmt s = Prepare(db.get(), "SELECT name, type, data FROM vals WHERE key_fold = ?1 ORDER BY seq");
  if (!s) return std::nullopt;
  BindText(s.get(), 1, key.fold);
  std::vector<NamedRegistryValue> values;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    values.push_back({FromUtf8(name ? name : ""), ReadValueColumns(s.get(), 1)});
  }
  return values;
}

bool SetRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name,
                      const RegistryValue& value) {
  const KeyName key = NormaliseKey(keyPath);
  return WriteTransaction(root, key, [&](sqlite3* db) {
    // An existing value keeps its place and the spelling of its name.
    Stmt s = Prepare(db,
                     "INSERT INTO vals(key_fold, name_fold, name, type, data, seq)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, (SELECT IFNULL(MAX(seq), 0) + 1 FROM vals))"
                     " ON CONFLICT(key_fold, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!s) return false;
    BindText(s.get(), 1, key.fold);
    BindText(s.get(), 2, Fold(name));
    BindText(s.get(), 3, ToUtf8(name));
    sqlite3_bind_int64(s.get(), 4, value.type);
    // A null pointer would bind SQL NULL and break the NOT NULL on data, so an empty value binds a
    // zero-length blob from an empty literal.
    sqlite3_bind_blob(s.get(), 5, value.data.empty() ? "" : static_cast<const void*>(value.data.data()),
                      static_cast<int>(value.data.size()), SQLITE_TRANSIENT);
    return StepDone(db, s.get());
  });
}

bool DeleteRegistryValue(RegistryRoot root, std::wstring_view keyPath, std::wstring_view name) {
  const KeyName key = NormaliseKey(keyPath);
  // WriteTransaction has already inserted the key, and deleting an absent row still ends in
  // SQLITE_DONE, so success does not mean a value was removed.
  return WriteTransaction(root, key, [&](sqlite3* db) {
    Stmt s = Prepare(db, "DELETE FROM vals WHERE key_fold = ?1 AND name_fold = ?2");
    if (!s) return false;
    BindText(s.get(), 1, key.fold);
    BindText(s.get(), 2, Fold(name));
    return StepDone(db, s.get());
  });
}

bool CreateRegistryKey(RegistryRoot root, std::wstring_view keyPath) {
  // All the work is WriteTransaction's key insertion; the empty body only lets it commit.
  return WriteTransaction(root, NormaliseKey(keyPath), [](sqlite3*) { return true; });
}

}  // namespace platform

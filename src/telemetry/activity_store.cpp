/*
 * Keeps this run's activity items in one process-wide chunk behind a mutex and moves them to and
 * from the activity file. CountEvent and SetValue fill the store. SaveEvents empties it, then,
 * under the file lock, reads the file, merges this run's items in and writes the result back.
 * LoadAndRemoveEvents takes the file's content and deletes the file. SubtractEvents takes one
 * chunk's items out of another, lowering counters that have more left.
 */
#include "telemetry/activity_store.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/text.h"
#include "sys/environment_probes.h"
#include "sys/file_locker.h"

namespace telemetry {
namespace {

using core_utils::activity_item;
using core_utils::telemetry_chunk;

std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

telemetry_chunk& Store() {  // guarded by StoreLock()
  static telemetry_chunk store;
  return store;
}

// The caller must hold StoreLock(). When the entry is absent or null, a new item is created with
// the given type. An existing item keeps its own type, whatever type is asked for.
std::shared_ptr<activity_item>& ItemOf(const std::string& name, core_utils::activity_type type) {
  std::shared_ptr<activity_item>& item = Store().items[name];
  if (!item) item = std::make_shared<activity_item>(activity_item{name, type, 0, {}});
  return item;
}

// An activity file holds a few hundred items; a larger file is not ours.
constexpr std::size_t kMaximumFileSize = 1 << 20;

std::optional<std::string> ReadEventsFile(const std::string& path) {
  return platform::ReadWholeFile(path, kMaximumFileSize);
}

// Counters stop at the largest 32-bit count instead of wrapping; a count
// below zero (a damaged file) counts as zero.
std::int32_t SaturatingSum(std::int64_t a, std::int64_t b) {
  // Example: a = 2147483647 and b = 1 sum to 2147483648 in 64 bits, which clamps to 2147483647. a
  // = -3 and b = 1 give 1.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max<std::int64_t>(a, 0) + std::max<std::int64_t>(b, 0),
                                                            0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void CountEvent(std::int32_t code) {
  std::lock_guard<std::mutex> guard(StoreLock());
  auto& item = ItemOf(std::to_string(code), core_utils::Counter);
  item->count = SaturatingSum(item->count, 1);
}

void SetValue(const std::wstring& name, const std::wstring& value) {
  try {
    std::lock_guard<std::mutex> guard(StoreLock());
    // In C++17 the right side of an assignment is evaluated first, so a value that fails to
    // convert adds no entry to the store.
    ItemOf(platform::ToUtf8(name), core_utils::Text)->value = platform::ToUtf8(value);
  } catch (...) {
    // a text that cannot be stored is dropped
  }
}

bool HasEvent(std::int32_t code) {
  std::lock_guard<std::mutex> guard(StoreLock());
  // Any item under the code's decimal name counts, whatever its type.
  return Store().items.count(std::to_string(code)) != 0;
}

telemetry_chunk SnapshotEvents() {
  std::lock_guard<std::mutex> guard(StoreLock());
  telemetry_chunk copy;
  for (const auto& [name, item] : Store().items) {
    // Each item is copied, so later counting in the store leaves the snapshot unchanged. Null
    // entries are left out.
    if (item) copy.items[name] = std::make_shared<activity_item>(*item);
  }
  return copy;
}

void ReplaceEvents(telemetry_chunk chunk) {
  std::lock_guard<std::mutex> guard(StoreLock());
  Store() = std::move(chunk);
}

std::string EventsFilePath() { return platform::ToUtf8(sys::GetApplicationPaths().dataDirectory) + "events_setup.dat"; }

void MergeEvents(telemetry_chunk& target, const telemetry_chunk& source) {
  // An empty target takes the source as it is and shares its item pointers.
  if (target.empty()) {
    target = source;
    return;
  }
  for (const auto& [name, item] : source.items) {
    if (!item) continue;
    auto existing = target.items.find(name);
    // A source counter whose name is already in the target adds its count there; for example, 3
    // and 2 give 5. Any other name already present keeps the target's item. A new name is added
    // and shares the source's pointer.
    if (item->type == core_utils::Counter && existing != target.items.end() && existing->second) {
      existing->second->count = SaturatingSum(existing->second->count, item->count);
    } else if (existing == target.items.end()) {
      target.items.emplace(name, item);
    }
  }
}

telemetry_chunk LoadAndRemoveEvents(const std::string& path) {
  const auto lock = sys::MakeFileLocker(path);
  if (!lock) return {};
  const auto text = ReadEventsFile(path);
  if (!text) return {};
  // The file is removed before its text is parsed. A file that cannot be locked or read gives an
  // empty chunk and stays where it is.
  platform::RemoveFile(path);
  return ReadChunk(*text);
}

void SubtractEvents(telemetry_chunk& target, const telemetry_chunk& sent) {
  for (const auto& [name, item] : sent.items) {
    auto existing = target.items.find(name);
    if (!item || existing == target.items.end()) continue;
    const bool counters = item->type == core_utils::Counter && existing->second &&
                          existing->second->type == core_utils::Counter;
    // Counters with more left than were sent keep the difference; for example, 7 less 5 sent
    // leaves 2. In any other case, such as 5 less 5, the item is erased.
    if (counters && existing->second->count > item->count) {
      existing->second->count -= std::max(item->count, 0);
    } else {
      target.items.erase(existing);
    }
  }
}

bool StoreEventsFile(const std::string& path, const telemetry_chunk& chunk) {
  // Also succeeds when the file was already absent.
  if (chunk.empty()) return platform::RemoveFile(path) || !platform::PathExists(path);
  return platform::ReplaceFileAtomically(path, WriteChunk(chunk));
}

telemetry_chunk ReadEventsFileChunk(const std::string& path) { return ReadChunk(ReadEventsFile(path).value_or("")); }

void SaveEvents(const std::string& path) {
  telemetry_chunk store;
  {
    std::lock_guard<std::mutex> guard(StoreLock());
    if (Store().empty()) return;
    // The swap keeps the mutex held only briefly, so counting can go on while the file work below
    // runs without it.
    store.items.swap(Store().items);  // the store is emptied whatever happens next
  }
  try {
    const auto lock = sys::MakeFileLocker(path);
    if (!lock) return;
    // The file is read and rewritten under the same lock, so its items are merged with this run's
    // and not overwritten. A missing or unreadable file reads as an empty chunk.
    telemetry_chunk merged = ReadEventsFileChunk(path);
    MergeEvents(merged, store);
    // Through a temporary file: a crash while writing never truncates the store.
    StoreEventsFile(path, merged);
  } catch (...) {
    // the activities of this run are lost, as when the lock is not taken
  }
}

void SaveEvents() { SaveEvents(EventsFilePath()); }

}  // namespace telemetry

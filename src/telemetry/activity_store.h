// The process-wide activity store: numbered events and named text values
// recorded during the run, and the file "events_setup.dat" that keeps what
// was not sent for a later run. Thread-safe; never throws.
#pragma once

#include <cstdint>
#include <string>

#include "telemetry/activity_item.h"

namespace telemetry {

// Raises the counter named by the code in decimal (created with count 0).
void CountEvent(std::int32_t code);

// Sets the text item `name` to `value` (both stored as UTF-8).
void SetValue(const std::wstring& name, const std::wstring& value);

// Whether an item named by the code exists, of any type.
bool HasEvent(std::int32_t code);

// A copy of the store, for the sender and for tests.
core_utils::telemetry_chunk SnapshotEvents();

// Replaces the store (the sender keeps what it could not send).
void ReplaceEvents(core_utils::telemetry_chunk chunk);

// "<data directory>events_setup.dat".
std::string EventsFilePath();

// When the store is not empty: under the file's lock, merges the store into
// the file's content (the file's text values win, counters add up) and
// writes it back; then empties the store, whether that worked or not.
void SaveEvents();
void SaveEvents(const std::string& path);

// Under the file's lock: reads the file (as far as it is readable), deletes
// it and returns what was read; empty when the lock is not taken.
core_utils::telemetry_chunk LoadAndRemoveEvents(const std::string& path);

// Merges `source` into `target`: into an empty target as a copy; otherwise
// flags and texts only where the target lacks the name, counters added
// (stopping at the largest 32-bit count).
void MergeEvents(core_utils::telemetry_chunk& target, const core_utils::telemetry_chunk& source);

// Takes what was delivered out of `target`: counters lose the sent count
// (and go when nothing is left), other items of a sent name go.
void SubtractEvents(core_utils::telemetry_chunk& target, const core_utils::telemetry_chunk& sent);

// The chunk of the activity file as far as it is readable; empty when the
// file is missing, not a regular file or larger than an activity file can be.
core_utils::telemetry_chunk ReadEventsFileChunk(const std::string& path);

// Writes the chunk through a temporary file, or deletes the file when the
// chunk is empty. The caller holds the file's lock.
bool StoreEventsFile(const std::string& path, const core_utils::telemetry_chunk& chunk);

// Reads a chunk from archive text; what precedes an error is kept.
core_utils::telemetry_chunk ReadChunk(const std::string& text);

// The archive text of a chunk: one line ended by a line feed.
std::string WriteChunk(const core_utils::telemetry_chunk& chunk);

}  // namespace telemetry

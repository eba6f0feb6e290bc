// What the byte-stream services of both platforms share: the table of open handles, the
// checks of modes and ranges, and the two steps each platform does its own way (the open
// and the wait for a release).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {

// Open files by handle: handles count from 1, and a closed handle's slot is used again.
template <typename File>
class HandleTable {
 public:
  File* find(FileHandle handle) {
    if (handle == 0 || handle > slots_.size() || !slots_[handle - 1]) return nullptr;
    return &*slots_[handle - 1];
  }

  FileHandle remember(File file) {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i]) {
        slots_[i] = std::move(file);
        return static_cast<FileHandle>(i + 1);
      }
    }
    slots_.push_back(std::move(file));
    return static_cast<FileHandle>(slots_.size());
  }

  void forget(FileHandle handle) { slots_[handle - 1].reset(); }

  size_t count() const {
    return static_cast<size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& f) { return f.has_value(); }));
  }

  std::vector<std::optional<File>>& slots() { return slots_; }

 private:
  std::vector<std::optional<File>> slots_;
};

// Data transfers and record locks stay below this offset on every system: POSIX systems
// keep the share-mode lock bytes there, and callers get the same limits everywhere.
inline constexpr uint64_t STREAM_RANGE_LIMIT = 0x7FFFFFFFFFFFFF00ull;

inline bool range_usable(uint64_t offset, uint64_t count) {
  return offset <= STREAM_RANGE_LIMIT && count <= STREAM_RANGE_LIMIT - offset;
}

inline bool valid_modes(uint8_t access_mode, uint8_t deny_mode) {
  return access_mode >= ACCESS_READ && access_mode <= ACCESS_READ_WRITE && deny_mode <= DENY_NONE;
}

// What every open stream has, whatever the platform keeps beside it.
struct StreamFile {
  bool can_read;
  bool can_write;
  std::string name;
  bool regular;
};

// The open stream of a handle; null when there is none, with *why the status to give:
// INVALID_HANDLE, or IO_ERROR for a handle that can no longer be used (Windows: a rename
// could not open it again).
StreamFile* usable_stream(FileHandle handle, Status* why);

// Any open stream of a handle, a broken one too (it can still be closed); null when none.
StreamFile* stream_entry(FileHandle handle);

// Forgets the handle and closes what the platform holds for it.
Status close_stream(FileHandle handle);

// The platform's transfers and record locks, called once the handle, the access and the
// range have been checked and a fault injected for tests has had its say.
Status stream_size(StreamFile& file, uint64_t* size);
Status read_stream(StreamFile& file, uint64_t offset, uint32_t count, char* out);
Status write_stream(StreamFile& file, uint64_t offset, uint32_t count, const char* in);
Status flush_stream(StreamFile& file);
Status truncate_stream(StreamFile& file, uint64_t size);
// Takes (lock) or frees the record lock of a range: exclusive when the handle can write.
Status lock_stream_range(StreamFile& file, uint64_t offset, uint32_t length, bool lock);

// An open as asked for: the file name, what this handle will do and what others may not.
struct StreamOpen {
  std::string name;
  bool want_read;
  bool want_write;  // also for every create, which cuts the file to 0
  bool deny_read;
  bool deny_write;
  bool create;  // creates without truncating, cut to 0 only once the exclusion holds
};

// The platform's open: on success the handle of a new entry in its table.
Status open_named_stream(const StreamOpen& open, FileHandle* handle);

// Pauses for real until no other open holds the file, or max_milliseconds have passed;
// returns the microseconds waited.
uint64_t wait_until_released(const std::string& name, uint32_t max_milliseconds);

}  // namespace qb::rt

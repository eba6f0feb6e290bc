// Byte-stream files, what both platforms share: open and create, the checks of every
// transfer, flush, truncation and record lock before the platform's call, and the wait for
// a file's release when the pause service is replaced (tests), which then stands for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/name_field.h"
#include "runtime/real_services.h"
#include "runtime/stream_io.h"

namespace qb::rt {
namespace {

// Both public opens come through here, differing only in the create flag. Nothing reaches the
// platform until the pointer and modes have passed and no fault was injected, so a refused call
// leaves *handle unwritten.
Status open_stream(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode, bool create,
                   FileHandle* handle) {
  if (handle == nullptr || !valid_modes(access_mode, deny_mode)) return BAD_PARAMETER;
  StreamOpen open{parse_name_field(name_field), false, false, false, false, create};
  if (Status fault =
          injected_fault(create ? FileOperation::create : FileOperation::open, open.name))
    return fault;
  open.want_read = (access_mode & ACCESS_READ) != 0;
  // A create has to cut the file to 0, which needs write access, so even a create asked for
  // reading only yields a handle that passes the can_write checks below.
  open.want_write = (access_mode & ACCESS_WRITE) != 0 || create;
  // DENY_ALL sets both flags and DENY_NONE neither; the single denials set one each.
  open.deny_read = deny_mode == DENY_ALL || deny_mode == DENY_READ;
  open.deny_write = deny_mode == DENY_ALL || deny_mode == DENY_WRITE;
  return open_named_stream(open, handle);
}

}  // namespace

Status open_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                 uint8_t /*device*/, FileHandle* handle) {
  return open_stream(name_field, access_mode, deny_mode, false, handle);
}

Status create_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                   uint8_t /*device*/, FileHandle* handle) {
  return open_stream(name_field, access_mode, deny_mode, true, handle);
}

// *offset serves both ways: it is the position to read from, or, with READ_FLAG_SIZE, receives the
// file size. The size query returns before the access check, so a write-only handle may ask too.
Status read_file(FileHandle handle, uint64_t* offset, uint32_t count, uint8_t flags, void* buffer) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  if (file == nullptr) return why;
  if (offset == nullptr) return BAD_PARAMETER;
  if (Status fault = injected_fault(FileOperation::read, file->name)) return fault;
  if ((flags & READ_FLAG_SIZE) != 0) return stream_size(*file, offset);
  if (!file->can_read) return ACCESS_DENIED;
  if (buffer == nullptr && count != 0) return BAD_PARAMETER;
  if (!range_usable(*offset, count)) return BAD_PARAMETER;
  // A file that ends before count bytes gives END_OF_FILE, with the bytes that were there already
  // in buffer.
  return read_stream(*file, *offset, count, static_cast<char*>(buffer));
}

// A count of 0 may come with a null buffer and succeeds without touching the file; it does not cut
// the file at offset.
Status write_file(FileHandle handle, uint64_t offset, uint32_t count, uint8_t /*flags*/,
                  const void* buffer) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  if (file == nullptr) return why;
  if (Status fault = injected_fault(FileOperation::write, file->name)) return fault;
  if (!file->can_write) return ACCESS_DENIED;
  if (buffer == nullptr && count != 0) return BAD_PARAMETER;
  if (!range_usable(offset, count)) return BAD_PARAMETER;
  return write_stream(*file, offset, count, static_cast<const char*>(buffer));
}

Status flush_file(FileHandle handle) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  if (file == nullptr) return why;
  if (Status fault = injected_fault(FileOperation::flush, file->name)) return fault;
  return flush_stream(*file);
}

Status truncate_file(FileHandle handle, uint64_t size) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  if (file == nullptr) return why;
  if (Status fault = injected_fault(FileOperation::truncate, file->name)) return fault;
  if (!file->can_write) return ACCESS_DENIED;
  // A size has no length of its own, so count 0 tests it against STREAM_RANGE_LIMIT alone; the
  // limit itself still passes.
  if (!range_usable(size, 0)) return BAD_PARAMETER;
  return truncate_stream(*file, size);
}

// Looks up with stream_entry, not usable_stream, so a handle broken by a rename can still be
// closed. The null check must stay ahead of close_stream, which dereferences the entry unchecked.
// An injected fault leaves the handle open.
Status close_file(FileHandle handle) {
  StreamFile* file = stream_entry(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (Status fault = injected_fault(FileOperation::close, file->name)) return fault;
  return close_stream(handle);
}

bool is_regular_file(FileHandle handle) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  return file != nullptr && file->regular;
}

namespace {

// Length 0 must be refused: to POSIX fcntl it means "to the end of the file, however far", which
// would reach the share-mode bytes at STREAM_RANGE_LIMIT and beyond.
Status range_lock(FileHandle handle, uint64_t offset, uint32_t length, bool lock) {
  Status why = OK;
  StreamFile* file = usable_stream(handle, &why);
  if (file == nullptr) return why;
  if (length == 0 || !range_usable(offset, length)) return BAD_PARAMETER;
  if (Status fault = injected_fault(FileOperation::lock, file->name)) return fault;
  return lock_stream_range(*file, offset, length, lock);
}

}  // namespace

Status get_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t /*flags*/) {
  return range_lock(handle, offset, length, true);
}

Status free_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t /*flags*/) {
  return range_lock(handle, offset, length, false);
}

uint64_t wait_for_release(std::string_view name_field, uint32_t max_milliseconds) {
  auto& pause = services().sleep;
  using Pause = void (*)(uint32_t);
  // target() gives null unless the stored callable is exactly a plain function pointer of this
  // type, so a lambda counts as a replacement just as another function does.
  const Pause* target = pause.target<Pause>();
  if (target == nullptr || *target != real_sleep) {
    pause(max_milliseconds);
    // Reports the full wait as microseconds, 5 ms as 5000. Widening first matters: 5,000,000 ms
    // times 1000 would overflow 32 bits.
    return uint64_t{max_milliseconds} * 1000;
  }
  return wait_until_released(parse_name_field(name_field), max_milliseconds);
}

}  // namespace qb::rt

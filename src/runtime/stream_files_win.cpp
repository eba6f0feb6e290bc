// Byte-stream files on Windows: open, create, read, write, flush, close and record locks.
//
// The access and deny modes are the system's own share modes: deny all opens with no
// sharing, deny write shares reading, deny read shares writing, deny none shares both. The
// system checks a new open against every open handle (of any process, this one included)
// in one step, and refuses it with a sharing violation, which is FILE_IN_USE. Deleting and
// renaming are always shared, as on POSIX systems, where they never conflict with an open.
//
// Record locks are LockFileEx ranges. They are mandatory on Windows (other handles cannot
// read or write a locked range), and a handle cannot lock a range it already holds; so a
// range this handle holds is remembered, locking it again is OK, and freeing a range it
// does not hold is OK, as on POSIX systems.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/name_field.h"
#include "runtime/real_services.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// Ranges at and beyond this offset are refused, as on POSIX systems, where they hold the
// share-mode bytes; callers get the same limits on every system.
constexpr uint64_t RANGE_LIMIT = 0x7FFFFFFFFFFFFF00ull;

struct OpenFile {
  HANDLE handle;
  bool can_read;
  bool can_write;
  std::string name;
  bool regular;
  std::vector<std::pair<uint64_t, uint32_t>> locks;  // ranges this handle holds
};

std::vector<std::optional<OpenFile>>& open_files() {
  static auto* table = new std::vector<std::optional<OpenFile>>;
  return *table;
}

OpenFile* find(FileHandle handle) {
  auto& table = open_files();
  if (handle == 0 || handle > table.size() || !table[handle - 1]) return nullptr;
  return &*table[handle - 1];
}

FileHandle remember(OpenFile file) {
  auto& table = open_files();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = std::move(file);
      return static_cast<FileHandle>(i + 1);
    }
  }
  table.push_back(std::move(file));
  return static_cast<FileHandle>(table.size());
}

bool valid_modes(uint8_t access_mode, uint8_t deny_mode) {
  return access_mode >= ACCESS_READ && access_mode <= ACCESS_READ_WRITE && deny_mode <= DENY_NONE;
}

Status last_status() { return status_from_win32(GetLastError()); }

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Opens (create: creates without truncating) with the share mode of the deny mode; a
// created file is cut to 0 only once the open, and so the exclusion, is held.
Status open_stream(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode, bool create,
                   FileHandle* handle) {
  if (handle == nullptr || !valid_modes(access_mode, deny_mode)) return BAD_PARAMETER;
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(create ? FileOperation::create : FileOperation::open, name))
    return fault;
  if (name.empty()) return FILE_NOT_FOUND;
  bool want_read = (access_mode & ACCESS_READ) != 0;
  bool want_write = (access_mode & ACCESS_WRITE) != 0 || create;
  bool deny_read = deny_mode == DENY_ALL || deny_mode == DENY_READ;
  bool deny_write = deny_mode == DENY_ALL || deny_mode == DENY_WRITE;
  DWORD access = (want_read ? GENERIC_READ : 0) | (want_write ? GENERIC_WRITE : 0);
  DWORD share =
      FILE_SHARE_DELETE | (deny_read ? 0 : FILE_SHARE_READ) | (deny_write ? 0 : FILE_SHARE_WRITE);
  HANDLE h = CreateFileW(to_wide(name).c_str(), access, share, nullptr,
                         create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_status();
  bool regular = GetFileType(h) == FILE_TYPE_DISK;
  if (create && regular) {
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) {
      Status status = last_status();
      CloseHandle(h);
      return status;
    }
  }
  *handle = remember(OpenFile{h, want_read, want_write, name, regular, {}});
  return OK;
}

bool range_usable(uint64_t offset, uint64_t count) {
  return offset <= RANGE_LIMIT && count <= RANGE_LIMIT - offset;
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

Status read_file(FileHandle handle, uint64_t* offset, uint32_t count, uint8_t flags, void* buffer) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (offset == nullptr) return BAD_PARAMETER;
  if (Status fault = injected_fault(FileOperation::read, file->name)) return fault;
  if ((flags & READ_FLAG_SIZE) != 0) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file->handle, &size)) return last_status();
    *offset = static_cast<uint64_t>(size.QuadPart);
    return OK;
  }
  if (!file->can_read) return ACCESS_DENIED;
  if (buffer == nullptr && count != 0) return BAD_PARAMETER;
  if (!range_usable(*offset, count)) return BAD_PARAMETER;
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    OVERLAPPED where = at_offset(*offset + done);
    DWORD got = 0;
    if (!ReadFile(file->handle, out + done, static_cast<DWORD>(count - done), &got, &where)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return END_OF_FILE;
      return status_from_win32(error);
    }
    if (got == 0) return END_OF_FILE;
    done += got;
  }
  return OK;
}

Status write_file(FileHandle handle, uint64_t offset, uint32_t count, uint8_t /*flags*/,
                  const void* buffer) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (Status fault = injected_fault(FileOperation::write, file->name)) return fault;
  if (!file->can_write) return ACCESS_DENIED;
  if (buffer == nullptr && count != 0) return BAD_PARAMETER;
  if (!range_usable(offset, count)) return BAD_PARAMETER;
  const auto* in = static_cast<const char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    // Devices and pipes have no position: they are written in order.
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    if (!WriteFile(file->handle, in + done, static_cast<DWORD>(count - done), &put,
                   file->regular ? &where : nullptr))
      return last_status();
    if (put == 0) return IO_ERROR;
    done += put;
  }
  return OK;
}

Status flush_file(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (Status fault = injected_fault(FileOperation::flush, file->name)) return fault;
  // Devices and pipes have nothing to write through (POSIX: EINVAL, ignored there too).
  if (!file->regular || !file->can_write) return OK;
  return FlushFileBuffers(file->handle) ? OK : last_status();
}

Status truncate_file(FileHandle handle, uint64_t size) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (Status fault = injected_fault(FileOperation::truncate, file->name)) return fault;
  if (!file->can_write) return ACCESS_DENIED;
  if (!range_usable(size, 0)) return BAD_PARAMETER;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end)
             ? OK
             : last_status();
}

uint64_t wait_for_release(std::string_view name_field, uint32_t max_milliseconds) {
  auto& pause = services().sleep;
  using Pause = void (*)(uint32_t);
  const Pause* target = pause.target<Pause>();
  if (target == nullptr || *target != real_sleep) {
    pause(max_milliseconds);
    return uint64_t{max_milliseconds} * 1000;
  }
  // Windows cannot ask who holds a file without opening it: each look is an exclusive open
  // that is closed at once. A rival's open that meets that instant fails with FILE_IN_USE
  // and waits here too, briefly. Sleep(1) is the shortest real pause the system offers.
  std::wstring name = to_wide(parse_name_field(name_field));
  ULONGLONG start = GetTickCount64();
  LARGE_INTEGER frequency{}, begun{}, now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begun);
  while (GetTickCount64() - start < max_milliseconds) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      break;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(1);
  }
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>((now.QuadPart - begun.QuadPart) * 1000000 / frequency.QuadPart);
}

Status close_file(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (Status fault = injected_fault(FileOperation::close, file->name)) return fault;
  HANDLE h = file->handle;
  open_files()[handle - 1].reset();
  return CloseHandle(h) ? OK : last_status();
}

bool is_regular_file(FileHandle handle) {
  OpenFile* file = find(handle);
  return file != nullptr && file->regular;
}

size_t open_file_count() {
  const auto& table = open_files();
  return static_cast<size_t>(
      std::count_if(table.begin(), table.end(), [](const auto& f) { return f.has_value(); }));
}

Status get_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t /*flags*/) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (length == 0 || !range_usable(offset, length)) return BAD_PARAMETER;
  if (Status fault = injected_fault(FileOperation::lock, file->name)) return fault;
  std::pair<uint64_t, uint32_t> range{offset, length};
  if (std::find(file->locks.begin(), file->locks.end(), range) != file->locks.end()) return OK;
  OVERLAPPED where = at_offset(offset);
  DWORD mode = LOCKFILE_FAIL_IMMEDIATELY | (file->can_write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!LockFileEx(file->handle, mode, 0, length, 0, &where)) {
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? RECORD_LOCKED
                                                                      : status_from_win32(error);
  }
  file->locks.push_back(range);
  return OK;
}

Status free_record_lock(FileHandle handle, uint64_t offset, uint32_t length, uint16_t /*flags*/) {
  OpenFile* file = find(handle);
  if (file == nullptr) return INVALID_HANDLE;
  if (length == 0 || !range_usable(offset, length)) return BAD_PARAMETER;
  if (Status fault = injected_fault(FileOperation::lock, file->name)) return fault;
  auto held = std::find(file->locks.begin(), file->locks.end(),
                        std::pair<uint64_t, uint32_t>{offset, length});
  if (held == file->locks.end()) return OK;
  OVERLAPPED where = at_offset(offset);
  if (!UnlockFileEx(file->handle, 0, length, 0, &where) && GetLastError() != ERROR_NOT_LOCKED)
    return last_status();
  file->locks.erase(held);
  return OK;
}

}  // namespace qb::rt

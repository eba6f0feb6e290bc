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
#include "runtime/stream_io.h"
#include "runtime/win_open_files.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

struct OpenFile : StreamFile {
  HANDLE handle;  // INVALID_HANDLE_VALUE while a rename has it closed, or when reopening failed
  std::vector<std::pair<uint64_t, uint32_t>> locks;  // ranges this handle holds
  DWORD access = 0;
  DWORD share = 0;
  std::wstring path;  // comparable_path of the name at the open
};

HandleTable<OpenFile>& open_files() {
  static auto* table = new HandleTable<OpenFile>;
  return *table;
}

OpenFile* find_entry(FileHandle handle) { return open_files().find(handle); }

OpenFile& open_of(StreamFile& file) { return static_cast<OpenFile&>(file); }

Status last_status() { return status_from_win32(GetLastError()); }

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

// Opens (create: creates without truncating) with the share mode of the deny mode; a
// created file is cut to 0 only once the open, and so the exclusion, is held.
Status open_named_stream(const StreamOpen& open, FileHandle* handle) {
  if (open.name.empty()) return FILE_NOT_FOUND;
  bool create = open.create;
  DWORD access = (open.want_read ? GENERIC_READ : 0) | (open.want_write ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_DELETE | (open.deny_read ? 0 : FILE_SHARE_READ) |
                (open.deny_write ? 0 : FILE_SHARE_WRITE);
  std::wstring wide = to_wide(open.name);
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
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
  OpenFile file{{open.want_read, open.want_write, open.name, regular},
                h,
                {},
                access,
                share,
                comparable_path(wide)};
  *handle = open_files().remember(std::move(file));
  return OK;
}

// A handle broken by a rename counts as open (for close) but is refused here: IO_ERROR,
// where a handle never opened is INVALID_HANDLE.
StreamFile* usable_stream(FileHandle handle, Status* why) {
  OpenFile* file = find_entry(handle);
  if (file == nullptr) {
    *why = INVALID_HANDLE;
  } else if (file->handle == INVALID_HANDLE_VALUE) {
    *why = IO_ERROR;
    file = nullptr;
  }
  return file;
}

Status stream_size(StreamFile& file, uint64_t* size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(open_of(file).handle, &length)) return last_status();
  *size = static_cast<uint64_t>(length.QuadPart);
  return OK;
}

Status read_stream(StreamFile& file, uint64_t offset, uint32_t count, char* out) {
  uint64_t done = 0;
  while (done < count) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD got = 0;
    if (!ReadFile(open_of(file).handle, out + done, static_cast<DWORD>(count - done), &got,
                  &where)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return END_OF_FILE;
      return status_from_win32(error);
    }
    if (got == 0) return END_OF_FILE;
    done += got;
  }
  return OK;
}

Status write_stream(StreamFile& file, uint64_t offset, uint32_t count, const char* in) {
  uint64_t done = 0;
  while (done < count) {
    // Devices and pipes have no position: they are written in order.
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    if (!WriteFile(open_of(file).handle, in + done, static_cast<DWORD>(count - done), &put,
                   file.regular ? &where : nullptr))
      return last_status();
    if (put == 0) return IO_ERROR;
    done += put;
  }
  return OK;
}

Status flush_stream(StreamFile& file) {
  // Devices and pipes have nothing to write through (POSIX: EINVAL, ignored there too).
  if (!file.regular || !file.can_write) return OK;
  return FlushFileBuffers(open_of(file).handle) ? OK : last_status();
}

// Windows has no call that starts writing a range through without waiting for it: the
// flush that follows does all the work.
void start_writeback(FileHandle, uint64_t, uint64_t) {}

Status truncate_stream(StreamFile& file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(open_of(file).handle, FileEndOfFileInfo, &end, sizeof end)
             ? OK
             : last_status();
}

uint64_t wait_until_released(const std::string& file_name, uint32_t max_milliseconds) {
  // Windows cannot ask who holds a file without opening it: each look is an exclusive open
  // that is closed at once. A rival's open that meets that instant fails with FILE_IN_USE
  // and waits here too, briefly. Sleep(1) is the shortest real pause the system offers.
  std::wstring name = to_wide(file_name);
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

StreamFile* stream_entry(FileHandle handle) { return find_entry(handle); }

Status close_stream(FileHandle handle) {
  HANDLE h = find_entry(handle)->handle;
  open_files().forget(handle);
  if (h == INVALID_HANDLE_VALUE) return OK;
  return CloseHandle(h) ? OK : last_status();
}

std::wstring comparable_path(const std::wstring& name) {
  DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0) {
    full = name;
  } else {
    full.resize(GetFullPathNameW(name.c_str(), length, full.data(), nullptr));
  }
  for (wchar_t& c : full) {
    if (c == L'/') c = L'\\';
  }
  // Case folded as the file system compares names (kernel32 only: no user32 dependency).
  std::wstring folded(full.size(), L'\0');
  int length_folded = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, full.data(),
                                    static_cast<int>(full.size()), folded.data(),
                                    static_cast<int>(folded.size()), nullptr, nullptr, 0);
  if (length_folded > 0) full = folded.substr(0, static_cast<size_t>(length_folded));
  return full;
}

std::vector<FileHandle> suspend_opens_of(const std::wstring& path) {
  std::vector<FileHandle> handles;
  auto& table = open_files().slots();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i] || table[i]->handle == INVALID_HANDLE_VALUE || table[i]->path != path) continue;
    CloseHandle(table[i]->handle);
    table[i]->handle = INVALID_HANDLE_VALUE;
    handles.push_back(static_cast<FileHandle>(i + 1));
  }
  return handles;
}

void resume_opens(const std::vector<FileHandle>& handles, const std::wstring& path) {
  for (FileHandle handle : handles) {
    OpenFile* file = find_entry(handle);
    if (file == nullptr) continue;
    file->handle = CreateFileW(path.c_str(), file->access, file->share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    file->path = path;
    std::vector<std::pair<uint64_t, uint32_t>> locks = std::move(file->locks);
    file->locks.clear();
    if (file->handle == INVALID_HANDLE_VALUE) continue;
    for (auto [offset, length] : locks) {
      OVERLAPPED where = at_offset(offset);
      DWORD mode = LOCKFILE_FAIL_IMMEDIATELY | (file->can_write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
      if (LockFileEx(file->handle, mode, 0, length, 0, &where))
        file->locks.emplace_back(offset, length);
    }
  }
}

size_t open_file_count() { return open_files().count(); }

Status lock_stream_range(StreamFile& stream, uint64_t offset, uint32_t length, bool lock) {
  OpenFile& file = open_of(stream);
  std::pair<uint64_t, uint32_t> range{offset, length};
  auto held = std::find(file.locks.begin(), file.locks.end(), range);
  OVERLAPPED where = at_offset(offset);
  if (!lock) {
    if (held == file.locks.end()) return OK;
    if (!UnlockFileEx(file.handle, 0, length, 0, &where) && GetLastError() != ERROR_NOT_LOCKED)
      return last_status();
    file.locks.erase(held);
    return OK;
  }
  if (held != file.locks.end()) return OK;
  DWORD mode = LOCKFILE_FAIL_IMMEDIATELY | (file.can_write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!LockFileEx(file.handle, mode, 0, length, 0, &where)) {
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? RECORD_LOCKED
                                                                      : status_from_win32(error);
  }
  file.locks.push_back(range);
  return OK;
}

}  // namespace qb::rt

// Line-sequential files on Windows: an appending handle, lines ended by carriage return
// and line feed, the system's line terminator.
#include <windows.h>

#include <string>

#include "runtime/line_file_io.h"
#include "runtime/stream_io.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// The descriptor's open_state is the handle's number in this table, counted from 0.
HandleTable<HANDLE>& line_handles() {
  static auto* table = new HandleTable<HANDLE>;
  return *table;
}

FileHandle table_handle(int state) { return static_cast<FileHandle>(state + 1); }

}  // namespace

LineIo open_line_file(const std::string& name, int* state) {
  // Appending handles add at the end even when several processes write one log.
  HANDLE h = CreateFileW(to_wide(name).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Status status = status_from_win32(GetLastError());
    if (status == FILE_NOT_FOUND) return LineIo::not_found;
    if (status == ACCESS_DENIED) return LineIo::access_denied;
    return LineIo::failed;
  }
  *state = static_cast<int>(line_handles().remember(h)) - 1;
  return LineIo::ok;
}

LineIo write_line(int state, const std::string& record) {
  std::string line = record + "\r\n";
  HANDLE h = *line_handles().find(table_handle(state));
  size_t done = 0;
  while (done < line.size()) {
    DWORD put = 0;
    if (!WriteFile(h, line.data() + done, static_cast<DWORD>(line.size() - done), &put, nullptr) ||
        put == 0) {
      Status status = status_from_win32(GetLastError());  // kept for failure_reason
      return status == DISK_FULL ? LineIo::disk_full : LineIo::failed;
    }
    done += put;
  }
  return LineIo::ok;
}

bool close_line_file(int state) {
  HANDLE h = *line_handles().find(table_handle(state));
  line_handles().forget(table_handle(state));
  bool closed = CloseHandle(h) != 0;
  if (!closed) status_from_win32(GetLastError());
  return closed;
}

}  // namespace qb::rt

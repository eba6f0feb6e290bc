// Line-sequential files on Windows: an appending handle, lines ended by carriage return
// and line feed, the system's line terminator.
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/line_file_io.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// The descriptor's open_state is an index into this table of open handles.
std::vector<HANDLE>& line_handles() {
  static auto* table = new std::vector<HANDLE>;
  return *table;
}

int remember(HANDLE h) {
  auto& table = line_handles();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) {
      table[i] = h;
      return static_cast<int>(i);
    }
  }
  table.push_back(h);
  return static_cast<int>(table.size() - 1);
}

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
  *state = remember(h);
  return LineIo::ok;
}

LineIo write_line(int state, const std::string& record) {
  std::string line = record + "\r\n";
  HANDLE h = line_handles()[static_cast<size_t>(state)];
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
  HANDLE& slot = line_handles()[static_cast<size_t>(state)];
  HANDLE h = slot;
  slot = nullptr;
  bool closed = CloseHandle(h) != 0;
  if (!closed) status_from_win32(GetLastError());
  return closed;
}

}  // namespace qb::rt

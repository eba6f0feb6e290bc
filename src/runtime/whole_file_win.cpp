// Reading a whole file without a lock (Windows). The open shares reading, writing and
// deleting with everyone, so it never stands in a run's way; a file that a run holds
// exclusively refuses it, which is reported as a sharing violation.
#include <windows.h>

#include "runtime/services.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {

std::string read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, bool* absent) {
  bytes->clear();
  *absent = false;
  std::wstring name = to_wide(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return "is a directory";
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Status status = status_from_win32(GetLastError());
    *absent = status == FILE_NOT_FOUND;
    return "cannot open: " + failure_reason(status);
  }
  size_t done = 0;
  for (;;) {
    if (done == bytes->size()) bytes->resize(done + (1 << 16));
    DWORD got = 0;
    if (!ReadFile(h, bytes->data() + done, static_cast<DWORD>(bytes->size() - done), &got,
                  nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      CloseHandle(h);
      return "cannot read: " + failure_reason(status_from_win32(error));
    }
    if (got == 0) break;
    done += got;
  }
  bytes->resize(done);
  CloseHandle(h);
  return {};
}

}  // namespace qb::rt

// qbr's system layer on Windows: names go to the system in UTF-16 (taken as UTF-8, as the
// run-time takes them), output files are written in binary so that their bytes are those
// of the POSIX build, and a file replaces another through MoveFileExW.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "runtime/services.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::qbr::platform {
namespace {

// A handle that only asks about a file (no access, every share), folders included.
HANDLE query_handle(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string win32_text(DWORD error) { return rt::failure_reason(rt::status_from_win32(error)); }

}  // namespace

FileKind file_kind(const std::string& path) {
  std::wstring name = rt::to_wide(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
  }
  // Devices (NUL, CON, COM1) and pipes have no attributes but can be opened.
  HANDLE h = query_handle(name);
  if (h == INVALID_HANDLE_VALUE) return FileKind::missing;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_DISK ? FileKind::regular : FileKind::other;
}

uint64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(rt::to_wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::string* names[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    HANDLE h = query_handle(rt::to_wide(*names[i]));
    if (h == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(h, &info[i]) != 0;
    CloseHandle(h);
    if (!known) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// Windows grants access through ACLs that only an open can test; what a name tells by
// itself is whether it exists and whether it is read-only. Folders can always be entered.
std::string access_problem(const std::string& path, unsigned access) {
  DWORD attributes = GetFileAttributesW(rt::to_wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32_text(GetLastError());
  bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((access & WRITE) != 0 && !folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return std::strerror(EACCES);
  }
  return {};
}

std::string read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  bool absent = false;
  return rt::read_whole_file(path, bytes, &absent);
}

// Links are rare on Windows and replacing one replaces the link: the name stays as given.
std::string resolved_path(const std::string& path) { return path; }

int open_in_place(const std::string& path, int* error) {
  int fd = _wopen(rt::to_wide(path).c_str(), _O_WRONLY | _O_BINARY);
  if (fd < 0) *error = errno;
  return fd;
}

// The new file inherits the folder's permissions, as every new file on Windows does; a
// read-only target stays read-only.
int create_beside(const std::string& target, std::string* temporary, std::string* mode_problem,
                  int* error) {
  DWORD old = GetFileAttributesW(rt::to_wide(target).c_str());
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".qbr-%05lx%02x",
                  static_cast<unsigned long>(GetCurrentProcessId() & 0xfffff), serial++ & 0xff);
    std::string name = target + suffix;
    int fd = -1;
    errno_t failed =
        _wsopen_s(&fd, rt::to_wide(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (failed == EEXIST) continue;
    if (failed != 0) {
      *error = failed;
      return -1;
    }
    *temporary = name;
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
        !SetFileAttributesW(rt::to_wide(name).c_str(), FILE_ATTRIBUTE_READONLY)) {
      *mode_problem = win32_text(GetLastError());
    }
    return fd;
  }
  *error = EEXIST;
  return -1;
}

long write_some(int fd, const char* data, size_t size, int* error) {
  unsigned count = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
  int n = _write(fd, data, count);
  if (n < 0) *error = errno;
  return n;
}

int sync_to_disk(int fd) { return _commit(fd) == 0 ? 0 : errno; }

int close_output(int fd) { return _close(fd) == 0 ? 0 : errno; }

void remove_file(const std::string& path) {
  std::wstring name = rt::to_wide(path);
  SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy too
  DeleteFileW(name.c_str());
}

std::string rename_over(const std::string& temporary, const std::string& target) {
  if (!MoveFileExW(rt::to_wide(temporary).c_str(), rt::to_wide(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win32_text(GetLastError());
  }
  return {};
}

std::string error_text(int error) { return std::strerror(error); }

const bool STARTS_PROGRAMS = false;

std::string run_capture(const std::vector<std::string>& argv, std::string* output) {
  (void)output;
  return "cannot run " + argv[0] + ": the Windows build of qbr does not start other programs";
}

long long utc_seconds(std::tm* tm) { return static_cast<long long>(_mkgmtime64(tm)); }

}  // namespace qb::qbr::platform

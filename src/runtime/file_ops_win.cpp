// Operations on file names on Windows: delete, rename, check-exist, ensure-exists,
// create-directory and writing a directory through. Renames replace the target and are
// written through (MoveFileExW with MOVEFILE_WRITE_THROUGH), where POSIX systems rename and
// then flush the directory.
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/file_ops_io.h"
#include "runtime/platform.h"
#include "runtime/win_open_files.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

Status last_status() { return status_from_win32(GetLastError()); }

bool is_directory(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Status delete_named_file(const std::string& name) {
  std::wstring wide = to_wide(name);
  if (is_directory(wide)) return ACCESS_DENIED;
  return DeleteFileW(wide.c_str()) ? OK : last_status();
}

Status rename_named_file(const std::string& old_name, const std::string& new_name) {
  std::wstring from = to_wide(old_name);
  std::wstring to = to_wide(new_name);
  constexpr DWORD FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExW(from.c_str(), to.c_str(), FLAGS)) return OK;
  DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
    return status_from_win32(error);
  // Perhaps refused because this process holds one of the files open (see
  // win_open_files.h): again with our own handles closed for the moment.
  std::wstring from_path = comparable_path(from);
  std::wstring to_path = comparable_path(to);
  std::vector<FileHandle> of_source = suspend_opens_of(from_path);
  std::vector<FileHandle> of_target = suspend_opens_of(to_path);
  if (of_source.empty() && of_target.empty()) return status_from_win32(error);
  bool moved = MoveFileExW(from.c_str(), to.c_str(), FLAGS) != 0;
  Status status = moved ? OK : last_status();
  resume_opens(of_source, moved ? to_path : from_path);
  resume_opens(of_target, to_path);
  return status;
}

Status named_file_details(const std::string& name, FileDetails* details) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(to_wide(name).c_str(), GetFileExInfoStandard, &info)) {
    Status status = last_status();
    return status == OK ? FILE_NOT_FOUND : status;
  }
  details->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  FILETIME local_file_time{};
  SYSTEMTIME local{};
  FileTimeToLocalFileTime(&info.ftLastWriteTime, &local_file_time);
  FileTimeToSystemTime(&local_file_time, &local);
  details->day = static_cast<uint8_t>(local.wDay);
  details->month = static_cast<uint8_t>(local.wMonth);
  details->year = local.wYear;
  details->hours = static_cast<uint8_t>(local.wHour);
  details->minutes = static_cast<uint8_t>(local.wMinute);
  details->seconds = static_cast<uint8_t>(local.wSecond);
  details->hundredths = static_cast<uint8_t>(local.wMilliseconds / 10);
  return OK;
}

Status create_named_file_if_missing(const std::string& name) {
  HANDLE h = CreateFileW(to_wide(name).c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Held exclusively by another process: it exists, which is all that is asked.
    return GetLastError() == ERROR_SHARING_VIOLATION ? OK : last_status();
  }
  CloseHandle(h);
  return OK;
}

Status flush_directory_of_name(const std::string& name) {
  size_t slash = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_path_separator(name[i])) slash = i;
  }
  std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::wstring wide = to_wide(directory);
  if (!is_directory(wide)) return last_status() == OK ? FILE_NOT_FOUND : last_status();
  // The file system journals its directories itself; writing one through needs write access
  // to it, which a user often lacks, so a refusal is not a failure.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(h);
    CloseHandle(h);
  }
  return OK;
}

Status create_named_directory(const std::string& name) {
  return CreateDirectoryW(to_wide(name).c_str(), nullptr) ? OK : last_status();
}

}  // namespace qb::rt

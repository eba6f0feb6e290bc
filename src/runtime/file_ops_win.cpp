// Operations on file names on Windows: delete, rename, check-exist, ensure-exists,
// create-directory and writing a directory through. Renames replace the target and are
// written through (MoveFileExW with MOVEFILE_WRITE_THROUGH), where POSIX systems rename and
// then flush the directory.
#include <windows.h>

#include "runtime/bytes.h"
#include "runtime/name_field.h"
#include "runtime/platform.h"
#include "runtime/real_services.h"
#include "runtime/win_open_files.h"
#include "runtime/win_status.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

// The 16-byte details block of check_file_exist.
constexpr size_t FD_SIZE = 0;  // 8-byte big-endian file size
constexpr size_t FD_DAY = 8;
constexpr size_t FD_MONTH = 9;
constexpr size_t FD_YEAR = 10;  // 2-byte big-endian
constexpr size_t FD_HOURS = 12;
constexpr size_t FD_MINUTES = 13;
constexpr size_t FD_SECONDS = 14;
constexpr size_t FD_HUNDREDTHS = 15;
constexpr size_t FD_BLOCK_SIZE = 16;

void store_details(uint8_t* details, const WIN32_FILE_ATTRIBUTE_DATA& info) {
  Bytes block(details, FD_BLOCK_SIZE);
  store_be64(block, FD_SIZE, (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  FILETIME local_file_time{};
  SYSTEMTIME local{};
  FileTimeToLocalFileTime(&info.ftLastWriteTime, &local_file_time);
  FileTimeToSystemTime(&local_file_time, &local);
  block[FD_DAY] = static_cast<uint8_t>(local.wDay);
  block[FD_MONTH] = static_cast<uint8_t>(local.wMonth);
  store_be16(block, FD_YEAR, local.wYear);
  block[FD_HOURS] = static_cast<uint8_t>(local.wHour);
  block[FD_MINUTES] = static_cast<uint8_t>(local.wMinute);
  block[FD_SECONDS] = static_cast<uint8_t>(local.wSecond);
  block[FD_HUNDREDTHS] = static_cast<uint8_t>(local.wMilliseconds / 10);
}

Status last_status() { return status_from_win32(GetLastError()); }

bool is_directory(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Status delete_file(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::remove, name)) return fault;
  if (name.empty()) return FILE_NOT_FOUND;
  std::wstring wide = to_wide(name);
  if (is_directory(wide)) return ACCESS_DENIED;
  return DeleteFileW(wide.c_str()) ? OK : last_status();
}

Status rename_file(std::string_view old_name_field, std::string_view new_name_field) {
  std::string old_name = parse_name_field(old_name_field);
  std::string new_name = parse_name_field(new_name_field);
  if (Status fault = injected_fault(FileOperation::rename, old_name)) return fault;
  if (old_name.empty()) return FILE_NOT_FOUND;
  if (new_name.empty()) return BAD_PARAMETER;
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

Status check_file_exist(std::string_view name_field, uint8_t* details) {
  std::string name = parse_name_field(name_field);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (name.empty() || !GetFileAttributesExW(to_wide(name).c_str(), GetFileExInfoStandard, &info)) {
    Status status = name.empty() ? FILE_NOT_FOUND : last_status();
    return status == OK ? FILE_NOT_FOUND : status;
  }
  if (details != nullptr) store_details(details, info);
  return OK;
}

Status ensure_file_exists(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::create, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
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

Status flush_directory_of(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::flush, name)) return fault;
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

Status create_dir(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  while (name.size() > 1 && is_path_separator(name.back())) name.pop_back();
  if (Status fault = injected_fault(FileOperation::create_dir, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
  return CreateDirectoryW(to_wide(name).c_str(), nullptr) ? OK : last_status();
}

}  // namespace qb::rt

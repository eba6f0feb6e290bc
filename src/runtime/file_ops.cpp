// Operations on file names: delete, rename, check-exist, ensure-exists and create-directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/bytes.h"
#include "runtime/file_status.h"
#include "runtime/name_field.h"
#include "runtime/real_services.h"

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

// Writes all 16 bytes, so details must have room for FD_BLOCK_SIZE. The date and time are those of
// the last modification, in local time.
void store_details(uint8_t* details, const struct stat& info) {
  Bytes block(details, FD_BLOCK_SIZE);
  store_be64(block, FD_SIZE, static_cast<uint64_t>(info.st_size));
  tm local{};
  localtime_r(&info.st_mtim.tv_sec, &local);
  block[FD_DAY] = static_cast<uint8_t>(local.tm_mday);
  block[FD_MONTH] = static_cast<uint8_t>(local.tm_mon + 1);
  // tm_year counts from 1900: 124 is stored as 2024, bytes 07 E8.
  store_be16(block, FD_YEAR, static_cast<uint16_t>(local.tm_year + 1900));
  block[FD_HOURS] = static_cast<uint8_t>(local.tm_hour);
  block[FD_MINUTES] = static_cast<uint8_t>(local.tm_min);
  block[FD_SECONDS] = static_cast<uint8_t>(local.tm_sec);
  block[FD_HUNDREDTHS] = static_cast<uint8_t>(info.st_mtim.tv_nsec / 10000000);
}

}  // namespace

Status delete_file(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  // An injected fault ends the operation before the file system is touched. The test relies on OK
  // converting to false.
  if (Status fault = injected_fault(FileOperation::remove, name)) return fault;
  if (name.empty()) return FILE_NOT_FOUND;
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a directory is removed as a link while a
  // real directory is refused. If lstat fails, unlink below supplies the error.
  if (lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ACCESS_DENIED;
  return unlink(name.c_str()) == 0 ? OK : status_from_errno(errno);
}

Status rename_file(std::string_view old_name_field, std::string_view new_name_field) {
  std::string old_name = parse_name_field(old_name_field);
  std::string new_name = parse_name_field(new_name_field);
  if (Status fault = injected_fault(FileOperation::rename, old_name)) return fault;
  if (old_name.empty()) return FILE_NOT_FOUND;
  if (new_name.empty()) return BAD_PARAMETER;
  // rename replaces an existing target in one step, which write_back relies on to put its output
  // in place of the old file. Both names must be on the same file system; otherwise EXDEV comes
  // back as IO_ERROR.
  return std::rename(old_name.c_str(), new_name.c_str()) == 0 ? OK : status_from_errno(errno);
}

Status check_file_exist(std::string_view name_field, uint8_t* details) {
  std::string name = parse_name_field(name_field);
  struct stat info {};
  // stat follows links, so a link whose target is missing counts as not found, while a directory
  // counts as existing. On failure, details is left unwritten.
  if (name.empty() || stat(name.c_str(), &info) != 0) {
    Status status = name.empty() ? FILE_NOT_FOUND : status_from_errno(errno);
    // A failed check never answers OK, even if errno were 0.
    return status == OK ? FILE_NOT_FOUND : status;
  }
  if (details != nullptr) store_details(details, info);
  return OK;
}

Status ensure_file_exists(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::create, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
  // Never waits: a FIFO that nobody reads fails at once instead of holding the run.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  // The open has neither O_TRUNC nor O_EXCL, so an existing file keeps its content and still gives
  // OK.
  if (fd < 0) return status_from_errno(errno);
  close(fd);
  return OK;
}

// Syncs the directory holding the name, not the file itself, so that a created or renamed entry is
// on the device too.
Status flush_directory_of(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  if (Status fault = injected_fault(FileOperation::flush, name)) return fault;
  // "/x/a.ini" gives "/x", "/a.ini" gives "/", and "a.ini" gives the current directory.
  size_t slash = name.rfind('/');
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : name.substr(0, slash);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  // EINVAL means the file system cannot sync a directory, which is accepted as success. The status
  // is settled before close, which could change errno.
  Status status = fsync(fd) == 0 || errno == EINVAL ? OK : status_from_errno(errno);
  close(fd);
  return status;
}

Status create_dir(std::string_view name_field) {
  std::string name = parse_name_field(name_field);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (Status fault = injected_fault(FileOperation::create_dir, name)) return fault;
  if (name.empty()) return BAD_PARAMETER;
  // Only the last level is created: a missing parent gives FILE_NOT_FOUND, and an existing name
  // gives FILE_EXISTS. The process umask narrows the mode.
  return mkdir(name.c_str(), 0777) == 0 ? OK : status_from_errno(errno);
}

}  // namespace qb::rt

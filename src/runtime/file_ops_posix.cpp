// Operations on file names on POSIX systems: unlink, rename, stat, open with create, fsync
// of the directory and mkdir.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/file_ops_io.h"
#include "runtime/file_status.h"

namespace qb::rt {

// lstat does not follow links, so a symbolic link to a directory is itself removed rather than
// refused. When lstat fails, unlink is still tried and its errno gives the status.
Status delete_named_file(const std::string& name) {
  struct stat info {};
  if (lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ACCESS_DENIED;
  return unlink(name.c_str()) == 0 ? OK : status_from_errno(errno);
}

// rename replaces an existing target in one step, but cannot move a file to another file system.
// Making the new name durable takes a separate flush of the directory.
Status rename_named_file(const std::string& old_name, const std::string& new_name) {
  return std::rename(old_name.c_str(), new_name.c_str()) == 0 ? OK : status_from_errno(errno);
}

Status named_file_details(const std::string& name, FileDetails* details) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    // errno is read before any other call can change it.
    Status status = status_from_errno(errno);
    return status == OK ? FILE_NOT_FOUND : status;
  }
  details->size = static_cast<uint64_t>(info.st_size);
  tm local{};
  localtime_r(&info.st_mtim.tv_sec, &local);
  details->day = static_cast<uint8_t>(local.tm_mday);
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 become month 1 of 2024.
  details->month = static_cast<uint8_t>(local.tm_mon + 1);
  details->year = static_cast<uint16_t>(local.tm_year + 1900);
  details->hours = static_cast<uint8_t>(local.tm_hour);
  details->minutes = static_cast<uint8_t>(local.tm_min);
  details->seconds = static_cast<uint8_t>(local.tm_sec);
  // Cut off, not rounded: 987654321 ns gives 98, and the result never exceeds 99.
  details->hundredths = static_cast<uint8_t>(info.st_mtim.tv_nsec / 10000000);
  return OK;
}

// Without O_EXCL an existing file is a success, and without O_TRUNC its content stays.
Status create_named_file_if_missing(const std::string& name) {
  // Never waits: a FIFO that nobody reads fails at once instead of holding the run.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return status_from_errno(errno);
  close(fd);
  return OK;
}

Status flush_directory_of_name(const std::string& name) {
  size_t slash = name.rfind('/');
  // "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc"; the root case is separate
  // because substr(0, 0) would be empty.
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : name.substr(0, slash);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  // EINVAL means the file system cannot sync a directory, which counts as done. The status is
  // taken before close, which may overwrite errno.
  Status status = fsync(fd) == 0 || errno == EINVAL ? OK : status_from_errno(errno);
  close(fd);
  return status;
}

// Creates one level only: a missing parent or an existing name is a failure. The umask narrows the
// 0777.
Status create_named_directory(const std::string& name) {
  return mkdir(name.c_str(), 0777) == 0 ? OK : status_from_errno(errno);
}

}  // namespace qb::rt

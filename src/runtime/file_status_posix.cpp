// One place where system error numbers become file-service statuses (POSIX systems).
#include <cerrno>
#include <cstring>

#include "runtime/failure_text.h"
#include "runtime/file_status.h"

namespace qb::rt {
namespace {

thread_local int last_error_number = 0;

Status mapped_status(int error_number) {
  switch (error_number) {
    case 0:
      return OK;
    case ENOENT:
    case ENOTDIR:
      return FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DISK_FULL;
    case EMFILE:
    case ENFILE:
      return TOO_MANY_FILES;
    case EEXIST:
    case ENOTEMPTY:
      return FILE_EXISTS;
    case ENAMETOOLONG:
      return BAD_PARAMETER;
    default:
      return IO_ERROR;
  }
}

}  // namespace

Status status_from_errno(int error_number) {
  if (error_number != 0) last_error_number = error_number;
  return mapped_status(error_number);
}

std::string system_failure_text(Status status) {
  if (last_error_number == 0 || mapped_status(last_error_number) != status) return {};
  char buffer[128];
  // The GNU strerror_r returns the text, which need not be in buffer.
  return strerror_r(last_error_number, buffer, sizeof buffer);
}

}  // namespace qb::rt

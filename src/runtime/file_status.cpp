// One place where system error numbers become file-service statuses.
#include "runtime/file_status.h"

#include <cerrno>

namespace qb::rt {

Status status_from_errno(int error_number) {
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

}  // namespace qb::rt

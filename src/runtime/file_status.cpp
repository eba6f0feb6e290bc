// One place where system error numbers become file-service statuses.
#include "runtime/file_status.h"

#include <cerrno>
#include <cstring>

namespace qb::rt {
namespace {

// The last nonzero error number of this thread, kept because several numbers share one status and
// the status alone cannot tell them apart.
thread_local int last_error_number = 0;

// Has no side effect, so failure_reason can map the remembered number again to compare it.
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

// Fallback wording for a status that the remembered error number does not explain, such as one set
// without a system call failing.
std::string_view status_words(Status status) {
  switch (status) {
    case FILE_NOT_FOUND:
      return "No such file or directory";
    case FILE_IN_USE:
      return "File in use by another process";
    case ACCESS_DENIED:
      return "Permission denied";
    case DISK_FULL:
      return "No space left on device";
    case TOO_MANY_FILES:
      return "Too many open files";
    case IO_ERROR:
      return "Input/output error";
    case END_OF_FILE:
      return "File shorter than expected";
    default:
      return "File service failure";
  }
}

}  // namespace

Status status_from_errno(int error_number) {
  // Zero does not erase the number remembered from an earlier failure.
  if (error_number != 0) last_error_number = error_number;
  return mapped_status(error_number);
}

std::string failure_reason(Status status) {
  // The system's text is used only if the remembered number maps to the status asked about. After
  // EROFS, ACCESS_DENIED is thus explained as a read-only file system rather than "Permission
  // denied".
  if (last_error_number != 0 && mapped_status(last_error_number) == status) {
    char buffer[128];
    // The GNU strerror_r returns the text, which need not be in buffer.
    return strerror_r(last_error_number, buffer, sizeof buffer);
  }
  return std::string(status_words(status));
}

}  // namespace qb::rt

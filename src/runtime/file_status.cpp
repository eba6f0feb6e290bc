// The reason given for a failed file service: the system's words for the error behind it,
// else fixed words for the status.
#include <string>
#include <string_view>

#include "runtime/failure_text.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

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

std::string failure_reason(Status status) {
  std::string reason = system_failure_text(status);
  return reason.empty() ? std::string(status_words(status)) : reason;
}

}  // namespace qb::rt

// Turning the system's error numbers into the statuses of the file services.
#pragma once

#include "runtime/services.h"

namespace qb::rt {

// FILE_NOT_FOUND, ACCESS_DENIED, DISK_FULL, TOO_MANY_FILES, FILE_EXISTS, BAD_PARAMETER
// (name too long) or IO_ERROR for anything else. Remembers the error number (per thread)
// for failure_reason.
Status status_from_errno(int error_number);

}  // namespace qb::rt

// Windows only: one place where the system's error codes become file-service statuses.
#pragma once

#include <cstdint>

#include "runtime/services.h"

namespace qb::rt {

// FILE_NOT_FOUND, FILE_IN_USE (a sharing violation), RECORD_LOCKED (a lock violation),
// ACCESS_DENIED, DISK_FULL, TOO_MANY_FILES, FILE_EXISTS, BAD_PARAMETER (name too long or
// unusable) or IO_ERROR for anything else. Remembers the code (per thread) for
// failure_reason.
Status status_from_win32(uint32_t error_code);

}  // namespace qb::rt

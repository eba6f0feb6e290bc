// Access and deny modes of byte-stream files, enforced between processes.
#pragma once

#include <cstdint>

#include "runtime/services.h"

namespace qb::rt {

// Offsets at and beyond this one are reserved for the share-mode lock bytes; record
// locks and data transfers must stay below it.
inline constexpr uint64_t SHARE_LOCK_BASE = 0x7FFFFFFFFFFFFF00ull;

// Takes the share of descriptor fd (a new open of the file, readable) for the access and
// deny modes. FILE_IN_USE when another open of the file, in any process, conflicts;
// IO_ERROR when the locks cannot be used at all.
Status take_share(int fd, bool want_read, bool want_write, bool deny_read, bool deny_write);

// True while another open of the file (in any process) would refuse a read-write open
// that denies all others; false when it would be granted or the question fails.
bool held_against_exclusive_open(int fd);

}  // namespace qb::rt

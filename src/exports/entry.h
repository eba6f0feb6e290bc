// Shared by the extern "C" entries: the visibility attribute and the caller capture.
#pragma once

#include "runtime/services.h"

#define QB_EXPORT extern "C" __attribute__((visibility("default")))

// Records the entry's own return address, so that program information describes the
// module that called the entry.
#define QB_CALLER_SCOPE() \
  ::qb::rt::CallerScope qb_caller_scope_(__builtin_return_address(0))

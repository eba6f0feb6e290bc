// The system's own words for the error that last gave a file-service status on this
// thread, which failure_reason prefers to its fixed words.
#pragma once

#include <string>

#include "runtime/services.h"

namespace qb::rt {

// The system's text for the remembered error when that error maps to this status; empty
// when there is none or it maps to another status.
std::string system_failure_text(Status status);

}  // namespace qb::rt

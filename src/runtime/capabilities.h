// The capability flags that the host sets and system information reports.
#pragma once

#include <cstdint>

namespace qb::rt {

// The flags given by set_os_capabilities (0 until the host sets them).
uint32_t os_capabilities();

}  // namespace qb::rt

// A path below the current directory, written relative to it; the platform's rules for
// comparing directories apply.
#pragma once

#include <string>

namespace qb::rt {

// The part of an absolute path after the current directory and the separator that follows
// it; empty when the path is not below the current directory (or it is the root).
std::string relative_to_current_directory(const std::string& path);

}  // namespace qb::rt

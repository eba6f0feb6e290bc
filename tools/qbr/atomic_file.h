// Replacing a file as a whole: the new contents go to a temporary file beside it, which
// is flushed to disk and then renamed over the target, so readers see either the old
// file or the complete new one, never a partly written file. A device or a FIFO at the
// name is written in place instead (see output_file.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qb::qbr {

// Writes bytes to path through a temporary file in the same directory and a rename (in
// place when path is a device or a FIFO).
// A file already at path keeps its permissions and, as far as this process may set them,
// its owner and group: the applications that record into it must still be able to write
// it. A new file gets the usual mode for new files. Empty on success, else what failed;
// on failure the temporary file is removed and path is left as it was.
std::string replace_file(const std::string& path, std::span<const uint8_t> bytes);

// The file path names once every link is followed, so that replacing it replaces that
// file rather than the link; path itself when it cannot be resolved (it does not exist
// yet, or a link leads nowhere).
std::string link_target(const std::string& path);

}  // namespace qb::qbr

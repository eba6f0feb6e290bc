// What the line-sequential file handler asks of the platform: an appending handle, one
// whole line written to it, and closing it. open_state in the descriptor holds the handle.
#pragma once

#include <string>

namespace qb::rt {

// How a platform operation ended, which the handler turns into a file status.
enum class LineIo { ok, not_found, access_denied, disk_full, failed };

// Opens (creating when missing) for appending; on success *state is the handle (>= 0).
LineIo open_line_file(const std::string& name, int* state);

// Writes the record's bytes and the system's line terminator.
LineIo write_line(int state, const std::string& record);

// Closes the handle; false when the system reports a failure.
bool close_line_file(int state);

}  // namespace qb::rt

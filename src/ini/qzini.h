// The ini-file reader qzini: its program definition for the run-time and its main entry.
// Other subsystems call it by name through qb::rt::call_program("qzini", ...).
#pragma once

#include <cstdint>

#include "runtime/services.h"

namespace qb::ini {

// The definition that makes "qzini" callable by name: the entry takes the parameters as
// a span of up to four pointers (request, tag, item, value); reset_storage brings the
// reader's storage back to its initial state (as after a cancel).
qb::rt::ProgramDefinition program_definition();

// One call of QZINI. request is the 27-byte request record (native byte order), updated
// in place; tag, item and value are the caller's areas, any of which may be null when
// the function does not use it. Returns the return-code register: 0, or the status of
// the system-information query when the default search list was used. The outcome is
// in the request's status field. Only the first INI-REQUEST-LENGTH bytes of the record
// (at most 27) are read and written back. A record too short to hold every field that
// its function takes as input is refused: nothing is done and the status is 1 (seen only
// by a record long enough to hold it); a missing search order or case option counts as 0.
int32_t qzini(uint8_t* request, char* tag, char* item, char* value);

}  // namespace qb::ini

// Writes to the trace file and the log that failed. The run goes on (its coverage is
// still recorded in the results file), but the failure is said at once and the end of
// the run ends with a fatal error, so that a full disk never reads as success.
#pragma once

#include <string_view>

#include "runtime/services.h"

namespace qb::collector {

// A write, flush or close of the named file failed with status (a file-service status, or
// a line-file status "30"/"34" as extfh returns them): the console says so with the
// system's reason, once per file until the end of the run.
void note_write_failure(std::string_view file_name, rt::Status status);
// True when the status of an extfh call is a failure of a file that was open (not the
// "not open" statuses a closed log gives).
bool line_file_failed(rt::Status status);

// Called last in the end of run: fatal error 17/00009 naming the first file that could
// not be written, when there was one (never returns then). Forgets the failures.
void end_run_if_writes_failed();

}  // namespace qb::collector

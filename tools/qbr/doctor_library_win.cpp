// qbr doctor on Windows: the recorder's loading is not checked. The POSIX check follows the
// COBOL run-time's pre-load of a shared object and probes it in a child process; a Windows
// run-time calls quilbrane.dll's entries by name, which has no such setting to follow.
#include "doctor.h"

namespace qb::qbr::doctor {

void check_library(Report& report) {
  report.note(
      "the recorder library is not checked on Windows: check that quilbrane.dll is in a "
      "folder of PATH or beside the application");
}

}  // namespace qb::qbr::doctor

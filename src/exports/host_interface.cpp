// The host interface: what a host that embeds the library (and the tests) may call to end
// the run unit, cancel a program and set the system's capability flags. Each returns 0, so
// that a COBOL program calling one finds a defined RETURN-CODE.
#include <cstdint>

#include "exports/entry.h"

// Ends the run unit now: the installed exit procedures run as at process exit, and a new
// run unit begins.
QB_EXPORT int32_t qbrt_end_run_unit(void) {
  qb::rt::end_run_unit();
  return 0;
}

// The host cancels the program of this base name: its cancel procedures are called and
// program information reports it as cancelled.
QB_EXPORT int32_t qbrt_cancel_program(const char* base_name) {
  if (base_name != nullptr) qb::rt::host_cancel_program(base_name);
  return 0;
}

// The capability flags that system information reports (8 selects the stop hook).
QB_EXPORT int32_t qbrt_set_os_capabilities(uint32_t flags) {
  qb::rt::set_os_capabilities(flags);
  return 0;
}

// The program quilbraneesstop: installs an exit procedure that performs end-of-run
// processing once and then de-installs itself, so that every run gets exactly one end of
// run even when several runs follow one another in one process.
#pragma once

#include <cstdint>

#include "runtime/services.h"

namespace qb::stophook {

// QUILBRANEESSTOP: installs the hook procedure as exit procedure of the run unit.
// Returns the status of the installation.
int32_t install_stop_hook();
// QUILBRANEESSTOPx: end-of-run processing (as QUILBRANEx does), then de-installs the
// hook procedure. Returns the status of the de-installation. A fatal error inside the
// end of run ends the run unit there, before the de-installation.
int32_t stop_hook_exit();
// The procedure handed to the run-time: performs stop_hook_exit.
void stop_hook_procedure();

// The program "quilbraneesstop" for the run-time (no parameters; no storage to reset).
rt::ProgramDefinition program_definition();

}  // namespace qb::stophook

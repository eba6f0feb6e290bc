// The collector's entries as the exports forward to them: the main entry, the cancel
// procedure, the exit procedure and the clean-up entry. Each returns the return-code
// register.
#pragma once

#include <cstdint>

namespace qb::collector {

// quilbrane / QUILBRANE: start of run when due, then registration.
int32_t main_entry(uint8_t* block);
// QUILBRANEcp: counts a cancellation; end-of-run processing after the last one.
int32_t cancel_entry(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// QUILBRANEx: end-of-run processing.
int32_t exit_entry();
// The procedure installed with the run-time's exit_proc (and de-installed at end of run);
// it performs what exit_entry performs.
void exit_procedure();
// Clean-up entry at process exit: closes the log file if it is open.
void clean_up_entry();

}  // namespace qb::collector

// The run generation: a number the library keeps for its whole life at an address that
// never goes away, which changes at every end of run. A program that counts its own
// entries after registering compares it with the one it registered in, so that it calls
// the recorder again once the run it registered in has ended, and nothing ever needs to
// write into a program's storage at the end of a run.
#pragma once

#include <cstdint>

namespace qb::collector {

// Native address (below 4 GiB) of the 4-byte native generation; 0 when no such memory
// could be had (programs then call at every entry).
uint32_t run_generation_address();
// The current generation.
uint32_t run_generation();
// A 4-byte cell that nothing reads: where a program counts its entries while the
// collector is disabled. 0 when no memory could be had.
uint32_t ignored_count_address();
// The run has ended: programs that registered in it call again at their next entry.
void advance_run_generation();

}  // namespace qb::collector

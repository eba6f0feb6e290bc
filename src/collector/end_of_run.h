// End-of-run processing: trace close, results file, summary, release of unloaded
// programs and the return to the state awaiting the start of a run.
#pragma once

namespace qb::collector {

// Performed once per run: from QUILBRANEx, from the last QUILBRANEcp, or via the stop hook.
void end_of_run_processing();

}  // namespace qb::collector

// The collector's run-summary operations: the heading, one line per program (this run and
// cumulative figures) and the closing "All programs" line, composed in LOG-LINE from the
// collector's state and written through the log-line path. The composition of the lines
// themselves is in summary_format.h.
#pragma once

#include <cstdint>

#include "collector/summary_format.h"

namespace qb::collector {

// Figures of the program being reported and the sums for the closing line.
struct SummaryState {
  int64_t items_left = 0;        // ITEMS-LEFT: negative when more items ran than exist
  uint64_t percent_covered = 0;  // PERCENT-COVERED, hundredths of a percent
  uint64_t total_items = 0;      // TOTAL-ITEMS
  uint64_t total_executed = 0;   // TOTAL-EXECUTED
};
SummaryState& summary();

// SUMMARY-HEADING: opens the log file when the log-file setting is on (turning the setting
// off when that fails) and writes the six heading lines from the results header.
void summary_heading();
// PUT-PROGRAM-NAME: name and item count of the work copy into LOG-LINE; a name longer than
// 12 characters first goes out on a line of its own (cut to 73).
void put_program_name();
// PUT-RUN-FIGURES: counts the executed items of the current record's buffer into the work
// copy, then this run's calls, executed, left and percentage.
void put_run_figures();
// The same with this run's executed count already known (found by the merge's sweep).
void put_run_figures(uint32_t executed);
// PUT-CUMULATIVE-FIGURES: the work copy's figures in the cumulative columns when the file
// records more than one run; always adds them to the totals.
void put_cumulative_figures();
// COMPUTE-COVERAGE of the work copy into items_left and percent_covered.
void compute_coverage();
// ALL-PROGRAMS-LINE: the totals, written.
void all_programs_line();

}  // namespace qb::collector

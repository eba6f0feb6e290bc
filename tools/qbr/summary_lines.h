// The run-summary lines of a stored results file, composed by the collector's own line
// composition (collector/summary_format.h), so that qbr and the end of a run show the
// same columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "results_input.h"

namespace qb::qbr {

struct SummaryBlock {
  std::vector<std::string> lines;  // heading, program lines, "All programs"
  uint64_t total_items = 0;
  uint64_t total_executed = 0;
};

// Composes the summary of file for the given entries (of that file), in that order: the
// heading from the file's header, one line (two for a long name) per entry and the "All
// programs" line, each as the console shows it (without trailing spaces). A file recording
// one run shows each entry's figures in the run's columns, as the run that wrote it showed
// them (the executed items counted from the entry's coverage data); a file recording
// several runs shows them in the cumulative columns, as for programs that did not run.
// Composing touches no process state and cannot fail.
void compose_summary(const ResultsFile& file, std::span<const EntryView* const> entries,
                     SummaryBlock* block);

}  // namespace qb::qbr

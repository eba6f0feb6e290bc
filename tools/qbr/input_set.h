// The results files a presenting command (summary, show, export) works on: each named
// file read (salvaged, or refused when damaged with --strict), several files merged into
// one exactly as `qbr merge` would merge them unless each is wanted on its own, and on
// request only the newest compilation of each program.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "results_input.h"

namespace qb::qbr {

struct InputOptions {
  std::vector<std::string> files;
  bool strict = false;    // refuse damaged files instead of salvaging them
  bool per_file = false;  // several files each on their own instead of merged
  bool latest = false;    // only each program's entries of its newest time stamp
};

// The name a merged set of files goes by in headings and exports.
std::string merged_name(const std::vector<std::string>& files);

// Reads the files and gives what is to be presented: one file per input with per_file
// or a single input, else the one merged file (named by merged_name). Warnings (what a
// salvage dropped, programs the merge could not accumulate) go to err as "qbr: warning:"
// lines. Empty on success, else the line that says why nothing can be presented.
std::string gather_inputs(const InputOptions& options, std::ostream& err,
                          std::vector<ResultsFile>* presented);

}  // namespace qb::qbr

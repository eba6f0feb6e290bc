// Which test ran each line: when each test runs into a results file of its own, each file
// is a context (labelled by its file name, or a name given with --context NAME=FILE). The
// report's counts come from all files merged; each line and branch arm is then marked with
// the contexts whose own file ran it, so that a team can pick the tests to rerun after a
// change.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "coverage_model.h"
#include "map_finder.h"

namespace qb::qbr::report {

struct ContextInput {
  std::string label;
  std::string file;
};

// The label of a results file given without a name: its file name without folder.
std::string context_label(const std::string& file);

struct ContextSettings {
  bool strict = false;
  bool latest = false;
  PathMapper mapper;
  LineFilter filter;
  SourceCheck check;
};

// Reads each context's file alone, matches its entries with the maps already found for the
// merged report (same module, time stamp and block count), and marks coverage. The marks
// follow the coverage's own structure: the same maps give the same files, lines and
// branches, whatever the counts. Empty on success, else why a file could not be read.
std::string mark_contexts(const std::vector<ContextInput>& inputs, const FoundModules& found,
                          const ContextSettings& settings, std::ostream& err, Coverage* coverage);

}  // namespace qb::qbr::report

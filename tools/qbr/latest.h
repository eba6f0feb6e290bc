// The newest compilation of each program: after a recompile with TIMESTAMP on, a results
// file holds an entry per time stamp of one program, and only the newest describes the
// program as it is now. Used by `prune --keep-latest` and by `--latest` of the commands
// that present results.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "results_input.h"

namespace qb::qbr {

// Positions in file.entries, ascending, of the entries that carry the newest time stamp
// of their program. Programs are matched by name alone (base name and extension, as with
// TIMESTAMP off); the 14-character stamps (YYYYMMDDhhmmss) compare as text, so a blank
// stamp is older than any other. Every entry of the newest stamp is kept.
std::vector<size_t> latest_entries(const ResultsFile& file);

// A results file with file's header (date, time, run count) holding only the entries at
// the given positions, in that order, with the end offset that gives. Its bytes are
// decoded again, so its entry views are its own.
ResultsFile with_entries(const ResultsFile& file, std::span<const size_t> kept);

// with_entries(file, latest_entries(file)).
ResultsFile latest_only(const ResultsFile& file);

}  // namespace qb::qbr

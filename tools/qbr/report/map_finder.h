// Finding the block map of each results entry, and the maps of programs that never ran.
// A map is used for an entry only when it is of the same compilation: same module name,
// same compile time stamp and as many blocks as the entry has items. Anything else would
// put the counts on the wrong lines, so such an entry is left out and named.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "block_map.h"
#include "coverage_model.h"
#include "results_input.h"

namespace qb::qbr::report {

struct MapSearch {
  std::vector<std::string> map_dirs;   // searched recursively for *.qbmap
  std::vector<std::string> maps_from;  // files listing map paths, one per line
};

struct FoundModules {
  std::vector<std::unique_ptr<qb::qbmap::BlockMap>> maps;  // owns what modules point to
  std::vector<ModuleCoverage> modules;  // entries with their map, then never-run maps
  std::vector<std::string> left_out;    // one line per entry or map that could not be used
  std::vector<ModuleNote> notes;        // per module left out or counted as never run
  std::string error;                    // a list file or map directory that cannot be read
};

// The block counts of an entry in the map's terms (see ModuleCoverage).
std::vector<uint64_t> block_counts(const EntryView& entry);

// Matches every entry of the file with its map: first among the maps under the search
// folders and lists, then MODULE.qbmap beside the module's recorded file name. A module
// none of whose entries matches is still counted: the newest map found for it (searched or
// beside the module) is added as never run, so that a rebuild after the tests cannot make
// its lines vanish from the totals.
FoundModules find_modules(const ResultsFile& results, const MapSearch& search);

}  // namespace qb::qbr::report

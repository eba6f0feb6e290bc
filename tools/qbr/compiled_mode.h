// The mode a module was compiled in, as its block map says. A results entry cannot tell
// counts from hits (both keep 3-byte counts, results-file mode 2); the map beside the
// recorded module file can, when it is of the entry's compilation.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "block_map.h"
#include "results_input.h"

namespace qb::qbr {

class CompiledModes {
 public:
  // The map's mode for the entry; nothing without a readable map of the same module, time
  // stamp and block count beside the module's recorded file.
  std::optional<qb::qbmap::MarkerMode> of(const EntryView& entry);

 private:
  struct Known {
    bool read = false;
    std::optional<qb::qbmap::BlockMap> map;
  };
  std::map<std::string, Known> maps_;  // by map path
};

// "hits" when the map says so, else the results-file mode's own name ("counts", "bit map",
// "cells", "trace").
std::string mode_label(const EntryView& entry, CompiledModes& modes);

}  // namespace qb::qbr

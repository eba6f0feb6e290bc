// What each source of a module was when it was compiled: its size and a hash of its bytes,
// recorded in the map so that a report can tell when a source has been edited since.
#pragma once

#include "block_map.h"

namespace qb::qbcobc {

// Fills map.source_stamps, one per source, from the files as they are now (at compile
// time). A source that cannot be read gets an empty stamp, which no report checks.
void stamp_sources(qbmap::BlockMap& map);

}  // namespace qb::qbcobc

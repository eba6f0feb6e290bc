// An index over the registry's chain of records, by program name, so that FIND-PROGRAM
// answers without walking the chain: the same record the newest-first walk would stop at.
#pragma once

#include <cstdint>

#include "runtime/bytes.h"

namespace qb::collector {

struct RegistryMatch {
  uint32_t found;   // the newest record that is the same program as the key; 0 if none
  uint32_t oldest;  // the oldest record of the chain (the walk's last visit); 0 if empty
};

// Looks the key up among the records chained from head, newest first, with the same
// comparison as same_program(record, key, compare_timestamps). The index follows the
// chain as record_added reports it; a head it has not seen (a reset, the end of a run, a
// chain built elsewhere) makes it index the chain again from the records themselves.
// A record named by its compilation (named_by_compilation), or a key that is
// (key_named_by_compilation), matches only a record or key of the same whole file name:
// namesakes from two folders linked into one module stay apart.
// REQUIRES: the name and time stamp of a chained record do not change while it is chained.
RegistryMatch find_in_registry(uint32_t head, ConstBytes key, bool compare_timestamps,
                               bool key_named_by_compilation = false);

// The record at new_head has just been put in front of the chain.
void record_added(uint32_t new_head);

}  // namespace qb::collector

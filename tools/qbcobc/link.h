// A qbcobc call that only links objects: cobc links them. An object whose programs name the
// object in their control blocks is recorded in an entry of its own, which its map beside
// it describes; an object of a qbcobc that did not name objects has its map made known
// under the linked module instead.
#pragma once

#include "options.h"

namespace qb::qbcobc {

// cobc on the call as the user wrote it, its output passed through; its status.
int run_cobc(const Invocation& call);

// Runs cobc on the call as it is; returns its status, or 1 when a map cannot be written.
int link_objects(const Invocation& inv);

}  // namespace qb::qbcobc

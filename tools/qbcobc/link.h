// A qbcobc call that only links objects: cobc links them, and the maps of the objects
// qbcobc instrumented in calls of their own are made known under the linked module.
#pragma once

#include "options.h"

namespace qb::qbcobc {

// Runs cobc on the call as it is; returns its status, or 1 when a map cannot be written.
int link_objects(const Invocation& inv);

}  // namespace qb::qbcobc

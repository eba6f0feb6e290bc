// qbcobc's whole run: preprocess each COBOL source with cobc -E, find its blocks,
// rewrite it, compile the rewritten text with the user's options, write the maps. Any
// failure of cobc on the user's source is answered by cobc's own run on that source, so
// that its messages and status are exactly what cobc alone gives.
#pragma once

#include <string>
#include <vector>

namespace qb::qbcobc {

int run_driver(const std::vector<std::string>& argv);

}  // namespace qb::qbcobc

// The generated block map the report benchmarks share, with the COBOL source it describes.
#pragma once

#include <cstdint>
#include <string>

#include "block_map.h"

namespace qb::bench {

constexpr uint32_t MAP_BLOCKS = 1000;
constexpr const char* MAP_TIMESTAMP = "20261224090000";

// The map of program NAME compiled from SOURCE: MAP_BLOCKS blocks, a paragraph every 20
// blocks, an IF with THEN and ELSE arms every 4, two statements a block on lines of their
// own. When TEXT is given, the program's source text is appended to it.
qbmap::BlockMap make_block_map(const std::string& name, const std::string& source,
                               std::string* text = nullptr);

}  // namespace qb::bench

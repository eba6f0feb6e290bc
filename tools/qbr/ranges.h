// Compact listings of item numbers, as users read them: "1-4, 7, 9-12".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qb::qbr {

// Joins ascending, distinct item numbers into ranges: consecutive runs of two or more
// become "first-last", single items stay alone, separated by ", ". Empty input gives "".
std::string compact_ranges(std::span<const uint32_t> ascending_items);

}  // namespace qb::qbr

// How a --fail-under threshold is written back in messages ("72.23%", "90%").
#pragma once

#include <string>

namespace qb::qbr {

// The threshold given in hundredths of a percent, without trailing zeros of its decimals.
std::string threshold_text(unsigned hundredths);

}  // namespace qb::qbr

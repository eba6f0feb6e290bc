// How a --fail-under threshold is written back in messages.
#include "threshold_text.h"

#include <cstdio>

namespace qb::qbr {

std::string threshold_text(unsigned hundredths) {
  std::string text = std::to_string(hundredths / 100);
  if (hundredths % 100 != 0) {
    char decimals[4];
    std::snprintf(decimals, sizeof decimals, ".%02u", hundredths % 100);
    text += decimals;
    while (text.back() == '0') text.pop_back();
  }
  return text + "%";
}

}  // namespace qb::qbr

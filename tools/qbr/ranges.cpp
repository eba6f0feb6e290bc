// Range compaction for the never-executed item listings.
#include "ranges.h"

namespace qb::qbr {

// Grows each run while the next item is exactly one more than the last, then starts after it: 1,
// 2, 3, 7 gives "1-3, 7", and a run of one gets no dash.
std::string compact_ranges(std::span<const uint32_t> ascending_items) {
  std::string text;
  size_t i = 0;
  while (i < ascending_items.size()) {
    size_t last = i;
    while (last + 1 < ascending_items.size() &&
           ascending_items[last + 1] == ascending_items[last] + 1) {
      ++last;
    }
    if (!text.empty()) text += ", ";
    text += std::to_string(ascending_items[i]);
    if (last > i) {
      text += '-';
      text += std::to_string(ascending_items[last]);
    }
    i = last + 1;
  }
  return text;
}

}  // namespace qb::qbr

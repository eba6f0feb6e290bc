// Line counts from a block map and its block counts.
#include "map_lines.h"

#include <algorithm>

namespace qb::oracle {

// Spreads each block's count over the lines its statements start on, then files each paragraph's
// entry count under its first line. The first inconsistency found sets *error and returns nothing,
// so a caller gets no partial result. Statements per line are tallied along the way and cut down
// to the shared lines at the end.
std::optional<MapLines> map_lines(const qb::qbmap::BlockMap& map,
                                  const std::vector<uint32_t>& counts, std::string* error) {
  if (counts.size() != map.item_count) {
    *error = "the map has " + std::to_string(map.item_count) + " blocks, the results " +
             std::to_string(counts.size());
    return std::nullopt;
  }
  auto source_path = [&](uint32_t index) -> const std::string* {
    return index < map.sources.size() ? &map.sources[index] : nullptr;
  };
  MapLines lines;
  for (const auto& block : map.blocks) {
    // Tested before the subtraction below, where number 0 would wrap to a huge index.
    if (block.number < 1 || block.number > counts.size()) {
      *error = "block number " + std::to_string(block.number) + " out of range";
      return std::nullopt;
    }
    uint64_t count = counts[block.number - 1];
    for (const auto& statement : block.statements) {
      const std::string* path = source_path(statement.source);
      if (!path) {
        *error = "block " + std::to_string(block.number) + ": source index out of range";
        return std::nullopt;
      }
      // Indexing creates a missing entry as 0, so a line whose blocks never ran is still reported.
      // Blocks counting 5 and 2 on one line leave 5, in either order.
      uint64_t& line = lines.statements[*path][statement.line];
      line = std::max(line, count);
      ++lines.statements_per_line[*path][statement.line];
    }
  }
  for (const auto& paragraph : map.paragraphs) {
    const std::string* path = source_path(paragraph.source);
    if (!path || paragraph.block < 1 || paragraph.block > counts.size()) {
      *error = "paragraph " + paragraph.name + ": source or block out of range";
      return std::nullopt;
    }
    lines.headers[*path][paragraph.first_line] = counts[paragraph.block - 1];
  }
  for (auto& [path, per_line] : lines.statements_per_line) {
    std::erase_if(per_line, [](const auto& entry) { return entry.second < 2; });
  }
  // Has to follow the pass above, which can leave a path with no lines.
  std::erase_if(lines.statements_per_line, [](const auto& entry) { return entry.second.empty(); });
  return lines;
}

}  // namespace qb::oracle

// Line counts from what qbcobc records: a block map and the counts of its blocks. Every
// statement runs as often as its block is entered, so a statement's count is its block's,
// and a line's count is the largest count of the statements that start on it. Paragraph
// and section headers are kept apart: gcov counts a header line as the entries into the
// paragraph, which the map gives as the paragraph's block.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "block_map.h"

namespace qb::oracle {

using LineCounts = std::map<std::string, std::map<uint32_t, uint64_t>>;  // path -> line -> n

struct MapLines {
  LineCounts statements;  // lines on which statements start
  LineCounts headers;     // first lines of paragraphs and sections
  // Lines starting more than one statement, with how many: where a line count says less
  // than the statements' counts do.
  std::map<std::string, std::map<uint32_t, uint32_t>> statements_per_line;
};

// counts[n - 1] is the count of block n. Returns nothing and sets *error when the map
// and the counts disagree (another item count, a block or source out of range).
std::optional<MapLines> map_lines(const qb::qbmap::BlockMap& map,
                                  const std::vector<uint32_t>& counts, std::string* error);

}  // namespace qb::oracle

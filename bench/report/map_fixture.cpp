// Builds the benchmarks' block map block by block, writing the matching source as it goes.
#include "map_fixture.h"

#include <algorithm>
#include <utility>

namespace qb::bench {

// Line numbers are counted from the three header lines written here, not from what text already
// holds, so they match the source only when text comes in empty.
qbmap::BlockMap make_block_map(const std::string& name, const std::string& source,
                               std::string* text) {
  std::string unused;
  std::string& out = text ? *text : unused;
  qbmap::BlockMap map;
  map.module = name + ".so";
  map.timestamp = MAP_TIMESTAMP;
  map.mode = qbmap::MarkerMode::COUNTS;
  map.item_count = MAP_BLOCKS;
  map.sources = {source};
  map.programs = {{name, "", 0, 2}};
  out += "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. " + name +
         ".\n       PROCEDURE DIVISION.\n";
  uint32_t line = 4;
  std::string paragraph;
  for (uint32_t k = 1; k <= MAP_BLOCKS; ++k) {
    qbmap::Block block;
    block.number = k;
    block.program = name;
    // The cases are tested in order: k = 1 and 21 are paragraphs, 2 THEN, 3 ELSE, 4 and 5
    // continuations. As 20 is a multiple of 4, a paragraph start never takes the place of an arm.
    block.kind = k % 20 == 1  ? qbmap::BlockKind::PARAGRAPH
                 : k % 4 == 2 ? qbmap::BlockKind::THEN
                 : k % 4 == 3 ? qbmap::BlockKind::ELSE
                              : qbmap::BlockKind::CONTINUATION;
    if (block.kind == qbmap::BlockKind::PARAGRAPH) {
      paragraph = "P-" + std::to_string(k / 20);
      out += "       " + paragraph + ".\n";
      map.paragraphs.push_back({name, "", paragraph, 0, line, line + 60, k});
      ++line;
    }
    if (block.kind == qbmap::BlockKind::THEN) {
      out += "           IF WS-" + std::to_string(k) + " = 1\n";
      map.branches.push_back(
          {"IF", name, 0, line, {{k, qbmap::BlockKind::THEN}, {k + 1, qbmap::BlockKind::ELSE}}});
      // The current block is pushed only at the end of the loop, so back() is block k - 1, which
      // gets the IF as a statement.
      map.blocks.empty() ? void() : map.blocks.back().statements.push_back({0, line});
      ++line;
    }
    if (block.kind == qbmap::BlockKind::ELSE) {
      out += "           ELSE\n";
      ++line;
    }
    block.paragraph = paragraph;
    block.source = 0;
    block.first_line = line;
    block.last_line = line + 1;
    for (int s = 0; s < 2; ++s) {
      out += "               DISPLAY \"" + name + " BLOCK " + std::to_string(k) + " STEP " +
             std::to_string(s) + "\"\n";
      block.statements.push_back({0, line++});
    }
    map.blocks.push_back(std::move(block));
  }
  // The end set above is provisional. With 1,000 blocks the source has 2553 lines, and the last
  // paragraph, starting at 2503, is cut from 2563 to 2553.
  for (auto& p : map.paragraphs) p.last_line = std::min(p.last_line, line - 1);
  return map;
}

}  // namespace qb::bench

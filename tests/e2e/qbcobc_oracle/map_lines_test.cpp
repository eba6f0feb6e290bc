// Line counts derived from a block map and its counts: statements take their block's
// count, a line the largest of its statements', headers their paragraph's block.
#include "map_lines.h"

#include <gtest/gtest.h>

namespace qb::oracle {
namespace {

namespace qbmap = qb::qbmap;

qbmap::Block block(uint32_t number, qbmap::BlockKind kind,
                   std::vector<qbmap::SourceLine> statements) {
  qbmap::Block b;
  b.number = number;
  b.program = "P";
  b.kind = kind;
  b.first_line = statements.empty() ? 1 : statements.front().line;
  b.last_line = statements.empty() ? 1 : statements.back().line;
  b.statements = std::move(statements);
  return b;
}

// P.cob: paragraph MAIN at line 10 (block 1) holding an IF on 11 whose THEN arm (block 2)
// starts on the same line 11 and goes on on 12; the implicit ELSE (block 3) holds nothing;
// the continuation (block 4) starts on 13; a copybook statement on its line 3.
qbmap::BlockMap sample_map() {
  qbmap::BlockMap map;
  map.module = "P";
  map.timestamp = "20261224080000";
  map.item_count = 4;
  map.sources = {"/src/P.cob", "/src/C.cpy"};
  map.blocks = {
      block(1, qbmap::BlockKind::PARAGRAPH, {{0, 11}}),
      block(2, qbmap::BlockKind::THEN, {{0, 11}, {0, 12}}),
      block(3, qbmap::BlockKind::IMPLICIT_ELSE, {}),
      block(4, qbmap::BlockKind::CONTINUATION, {{0, 13}, {1, 3}}),
  };
  map.paragraphs = {{"P", "", "MAIN", 0, 10, 13, 1}};
  return map;
}

TEST(MapLines, StatementsTakeTheirBlocksCountAndALineTheLargest) {
  std::string error;
  auto lines = map_lines(sample_map(), {5, 2, 3, 5}, &error);
  ASSERT_TRUE(lines) << error;
  EXPECT_EQ(lines->statements["/src/P.cob"],
            (std::map<uint32_t, uint64_t>{{11, 5}, {12, 2}, {13, 5}}));
  EXPECT_EQ(lines->statements["/src/C.cpy"], (std::map<uint32_t, uint64_t>{{3, 5}}));
  EXPECT_EQ(lines->headers["/src/P.cob"], (std::map<uint32_t, uint64_t>{{10, 5}}));
  // Line 11 starts the IF and the THEN arm's first statement.
  EXPECT_EQ(lines->statements_per_line,
            (std::map<std::string, std::map<uint32_t, uint32_t>>{{"/src/P.cob", {{11, 2}}}}));
}

TEST(MapLines, AnUnexecutedLineIsZero) {
  std::string error;
  auto lines = map_lines(sample_map(), {1, 0, 1, 1}, &error);
  ASSERT_TRUE(lines) << error;
  EXPECT_EQ(lines->statements["/src/P.cob"].at(12), 0u);
  EXPECT_EQ(lines->statements["/src/P.cob"].at(11), 1u);
}

TEST(MapLines, RefusesCountsThatDoNotFitTheMap) {
  std::string error;
  EXPECT_FALSE(map_lines(sample_map(), {1, 2, 3}, &error));
  EXPECT_EQ(error, "the map has 4 blocks, the results 3");

  auto map = sample_map();
  map.blocks[3].statements.push_back({2, 9});
  EXPECT_FALSE(map_lines(map, {1, 1, 1, 1}, &error));
  EXPECT_EQ(error, "block 4: source index out of range");

  map = sample_map();
  map.paragraphs[0].block = 9;
  EXPECT_FALSE(map_lines(map, {1, 1, 1, 1}, &error));
  EXPECT_EQ(error, "paragraph MAIN: source or block out of range");
}

}  // namespace
}  // namespace qb::oracle

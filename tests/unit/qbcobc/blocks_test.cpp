// The block finder: which statements each block covers, where blocks start (paragraphs,
// arms, and the statement after one that may not continue in sequence), numbering across
// the units of one module, and the insertions that mark them.
#include "blocks.h"

#include <gtest/gtest.h>

#include "generated.h"
#include "rewriter.h"
#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

using qbmap::BlockKind;

SourceUnit unit(const std::string& text, const std::string& file = "/src/t.cob") {
  SourceUnit u;
  u.text = "#line 1 \"" + file + "\"\n" + text;
  u.scan = scan_text(u.text, default_vocabulary());
  StructureError error;
  auto s = parse_structure(u.scan, &error);
  EXPECT_TRUE(s.has_value()) << error.message;
  if (s) u.structure = *s;
  for (const std::string& f : u.scan.files) u.absolute_files.push_back(f.empty() ? file : f);
  return u;
}

const std::string HEAD = "identification division.\nprogram-id. t.\nprocedure division.\n";

struct Expected {
  BlockKind kind;
  uint32_t first_line;
  std::vector<uint32_t> statements;
};

// ASSERT_EQ leaves this helper only, not the calling test. A wrong block count therefore stops the
// loop from indexing past the shorter list, while the caller's later checks still run.
void expect_blocks(const qbmap::BlockMap& map, const std::vector<Expected>& expected) {
  ASSERT_EQ(map.blocks.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("block " + std::to_string(k + 1));
    const qbmap::Block& b = map.blocks[k];
    // Block numbers start at 1 and follow the map's order, so block n is found at index n - 1.
    EXPECT_EQ(b.number, k + 1);
    EXPECT_EQ(b.kind, expected[k].kind);
    EXPECT_EQ(b.first_line, expected[k].first_line);
    std::vector<uint32_t> lines;
    for (const auto& s : b.statements) lines.push_back(s.line);
    EXPECT_EQ(lines, expected[k].statements);
  }
}

TEST(BlocksTest, EveryStatementIsInTheBlockThatCountsIt) {
  ModuleInstrumentation mi =
      find_blocks({unit(HEAD + "main.\n"                                        // 4
                               " move 1 to x\n"                                 // 5
                               " if x = 1\n"                                    // 6
                               "  display \"one\"\n"                            // 7
                               "  display \"still\"\n"                          // 8
                               " end-if\n"                                      // 9
                               " display \"after\"\n"                           // 10
                               " perform other-para\n"                          // 11
                               " add 1 to x\n"                                  // 12
                               " stop run.\n"                                   // 13
                               "other-para.\n"                                  // 14
                               " if x = 2 next sentence else display \"x\".\n"  // 15
                               " display \"reached by next sentence\"\n"        // 16
                               " display \"same block\".\n")},                  // 17
                  qbmap::MarkerMode::COUNTS, "t", "20261224010203");
  expect_blocks(mi.map, {
                            {BlockKind::PARAGRAPH, 4, {5, 6}},
                            {BlockKind::THEN, 6, {7, 8}},
                            {BlockKind::IMPLICIT_ELSE, 6, {}},
                            {BlockKind::CONTINUATION, 10, {10, 11}},
                            {BlockKind::CONTINUATION, 12, {12, 13}},
                            {BlockKind::PARAGRAPH, 14, {15}},
                            {BlockKind::THEN, 15, {15}},
                            {BlockKind::ELSE, 15, {15}},
                            {BlockKind::CONTINUATION, 16, {16, 17}},
                        });
  // In this mode there is one item for each of the nine blocks listed above.
  EXPECT_EQ(mi.map.item_count, 9u);
  ASSERT_EQ(mi.map.branches.size(), 2u);
  EXPECT_EQ(mi.map.branches[0].kind, "IF");
  EXPECT_EQ(mi.map.branches[0].line, 6u);
  ASSERT_EQ(mi.map.branches[0].arms.size(), 2u);
  // An arm refers to its block by number, not by index: 2 is the THEN block and 3 the implicit
  // ELSE.
  EXPECT_EQ(mi.map.branches[0].arms[0].block, 2u);
  EXPECT_EQ(mi.map.branches[0].arms[1].block, 3u);
  ASSERT_EQ(mi.map.paragraphs.size(), 2u);
  EXPECT_EQ(mi.map.paragraphs[0].name, "MAIN");
  EXPECT_EQ(mi.map.paragraphs[0].block, 1u);
  EXPECT_EQ(mi.map.paragraphs[0].last_line, 13u);
  EXPECT_EQ(mi.map.paragraphs[1].block, 6u);
  EXPECT_EQ(mi.map.sources, (std::vector<std::string>{"/src/t.cob"}));
}

TEST(BlocksTest, ProgramsOfSeveralUnitsAreNumberedAcrossTheModule) {
  ModuleInstrumentation mi = find_blocks(
      {unit(HEAD + "p1.\n call \"u\" goback.\n", "/src/a.cob"),
       unit("identification division.\nprogram-id. u.\nprocedure division.\nq1.\n goback.\n",
            "/src/b.cob")},
      qbmap::MarkerMode::HITS, "app", "20261224010203");
  ASSERT_EQ(mi.map.blocks.size(), 3u);
  EXPECT_EQ(mi.map.blocks[2].program, "U");
  // The source is a zero-based index, so 1 means the second file, while block numbers count from
  // 1.
  EXPECT_EQ(mi.map.blocks[2].source, 1u);
  EXPECT_EQ(mi.map.item_count, 3u);
  EXPECT_EQ(mi.map.mode, qbmap::MarkerMode::HITS);
  ASSERT_EQ(mi.map.programs.size(), 2u);
  // Each unit's control block says 3 items: one entry for the whole module.
  for (const auto& list : mi.insertions) {
    // The flag is set anew for each unit, so finding the item count in one unit's insertions
    // cannot hide its absence from another's.
    bool found = false;
    for (const Insertion& ins : list)
      for (const std::string& line : ins.lines)
        if (line.find("QBCOBC-PCB-ITEMS PIC X(4) VALUE X\"00000003\"") != std::string::npos)
          found = true;
    EXPECT_TRUE(found);
  }
  // Markers of the second unit use the module's numbers.
  bool marker3 = false;
  // The whole line must equal the marker for 3. A second unit numbered from 1 would carry a marker
  // for 1 here, and the test would fail.
  for (const Insertion& ins : mi.insertions[1])
    for (const std::string& line : ins.lines) marker3 |= line == marker(qbmap::MarkerMode::HITS, 3);
  EXPECT_TRUE(marker3);
}

// P2 has no statements and P3 has none before its ENTRY, yet both keep a block, because control
// can still fall through them. With SW left out, P2 is number 2, P3 is 3 and the entry block is 4.
TEST(BlocksTest, EntryPointsAlteredParagraphsAndEmptyParagraphs) {
  ModuleInstrumentation mi = find_blocks({unit(HEAD + "p1.\n"                         // 4
                                                      " alter sw to proceed to p3\n"  // 5
                                                      " go to sw.\n"                  // 6
                                                      "sw.\n"                         // 7
                                                      " go to p2.\n"                  // 8
                                                      "p2.\n"                         // 9
                                                      "p3.\n"                         // 10
                                                      " entry \"alt\".\n"             // 11
                                                      " display \"alt\"\n"            // 12
                                                      " goback.\n")},                 // 13
                                         qbmap::MarkerMode::COUNTS, "t", "20261224010203");
  // SW is altered: its only statement is the GO TO that ALTER changes, so it has no block.
  expect_blocks(mi.map, {
                            {BlockKind::PARAGRAPH, 4, {5, 6}},
                            {BlockKind::PARAGRAPH, 9, {}},
                            {BlockKind::PARAGRAPH, 10, {}},
                            {BlockKind::ENTRY, 11, {11, 12, 13}},
                        });
  // The entry block's insertion starts with the entry sequence; the empty paragraph's
  // marker is a sentence of its own.
  size_t entry_sequences = 0;
  // Block 2 is P2. With no statement there to join, its marker must be the insertion's only line
  // and end with a period.
  bool empty_paragraph_sentence = false;
  for (const Insertion& ins : mi.insertions[0]) {
    if (!ins.lines.empty() && ins.lines[0] == entry_sequence()[0]) ++entry_sequences;
    if (ins.lines.size() == 1 && ins.lines[0] == marker(qbmap::MarkerMode::COUNTS, 2) + ".")
      empty_paragraph_sentence = true;
  }
  EXPECT_EQ(entry_sequences, 2u) << "at the PROCEDURE DIVISION and after the ENTRY";
  EXPECT_TRUE(empty_paragraph_sentence);
}

// The text as qbcobc compiles it.
std::string rewritten(const SourceUnit& u, qbmap::MarkerMode mode = qbmap::MarkerMode::HITS) {
  ModuleInstrumentation mi = find_blocks({u}, mode, "t", "20261224010203");
  return apply_insertions(u.text, mi.insertions[0]);
}

TEST(BlocksTest, GeneratedItemsFollowTheUsersOwnWorkingStorage) {
  // cobc reads UNBOUNDED as a keyword once it has met an OCCURS, as the generated items have.
  std::string text =
      rewritten(unit("identification division.\nprogram-id. t.\ndata division.\n"
                     "working-storage section.\n01 unbounded.\n 03 attributes pic 9.\n"
                     "linkage section.\n01 l pic x.\nprocedure division.\np1.\n goback.\n"));
  size_t items = text.find("01 QBCOBC-PCB.");
  ASSERT_NE(items, std::string::npos);
  EXPECT_GT(items, text.find("attributes pic 9."));
  EXPECT_LT(items, text.find("linkage section."));
  EXPECT_LT(text.find("01 QBCOBC-BUFFER BASED."), text.find("linkage section."));
}

TEST(BlocksTest, UnderDebuggingOfProceduresTheEntrySequenceRunsInsideTheFirstProcedure) {
  std::string text =
      rewritten(unit("identification division.\nprogram-id. t.\nenvironment division.\n"
                     "configuration section.\nsource-computer. m with debugging mode.\n"
                     "data division.\nworking-storage section.\n01 x pic 9.\nprocedure division.\n"
                     "declaratives.\nd1 section.\n use for debugging on all procedures.\n"
                     "d1-show.\n display debug-item.\nend declaratives.\n"
                     "main section.\nfirst-step.\n display x.\nempty-one.\nlast-step.\n goback.\n"
                     " entry \"alt\".\n perform first-step.\n goback.\n"));
  // A flag set anew at every entry, in a LOCAL-STORAGE section of its own.
  size_t local = text.find("LOCAL-STORAGE SECTION.");
  ASSERT_NE(local, std::string::npos);
  EXPECT_LT(text.find("01 QBCOBC-PCB."), local);
  EXPECT_LT(local, text.find("01 QBCOBC-FRESH PIC X VALUE \"Y\"."));
  EXPECT_LT(local, text.find("procedure division."));
  // Guarded entry sequences: first in the debugging declarative, then in FIRST-STEP (the
  // first procedure with statements), none before the first procedure.
  const std::string guard = "IF QBCOBC-FRESH = \"Y\"";
  size_t in_declarative = text.find(guard);
  size_t in_first = text.find(guard, in_declarative + 1);
  ASSERT_NE(in_first, std::string::npos);
  EXPECT_GT(in_declarative, text.find("use for debugging"));
  EXPECT_LT(in_declarative, text.find("d1-show."));
  EXPECT_GT(in_first, text.find("first-step."));
  EXPECT_LT(in_first, text.find("display x."));
  EXPECT_EQ(text.find(guard, in_first + 1), std::string::npos);
  EXPECT_EQ(text.find(entry_sequence()[0]), text.find("   " + entry_sequence()[0]) + 3)
      << "the program's entry sequences are guarded ones";
  // An entry point runs its own and clears the flag, so that the first procedure, when
  // the entry point performs it, does not run it again.
  size_t entry_point = text.find(entry_sequence()[0], text.find("entry \"alt\""));
  ASSERT_NE(entry_point, std::string::npos);
  EXPECT_LT(text.find("MOVE \"N\" TO QBCOBC-FRESH", entry_point), text.find("perform first-step"));
  // Sections and paragraphs without statements (D1, MAIN, EMPTY-ONE) have no marker.
  const std::string between_main_and_first = text.substr(
      text.find("main section."), text.find("first-step.") - text.find("main section."));
  EXPECT_EQ(between_main_and_first.find("QBCOBC-BYTE"), std::string::npos);
  const std::string empty_one =
      text.substr(text.find("empty-one."), text.find("last-step.") - text.find("empty-one."));
  EXPECT_EQ(empty_one.find("QBCOBC-BYTE"), std::string::npos);
}

TEST(BlocksTest, AnEntryForGoToStartsABlockWithoutAnEntrySequence) {
  SourceUnit u = unit(HEAD +
                      "p1.\n go to entry \"a\".\n"  // 4, 5
                      " entry for go to \"a\"\n"    // 6
                      " display 1\n"                // 7
                      " goback.\n");                // 8
  ModuleInstrumentation mi = find_blocks({u}, qbmap::MarkerMode::HITS, "t", "20261224010203");
  expect_blocks(mi.map, {
                            {BlockKind::PARAGRAPH, 4, {5}},
                            {BlockKind::CONTINUATION, 6, {6, 7, 8}},
                        });
  std::string text = apply_insertions(u.text, mi.insertions[0]);
  // A line that the entry sequence holds once.
  const std::string look_up = "ACCEPT QBCOBC-VARIABLE FROM ENVIRONMENT";
  ASSERT_NE(text.find(look_up), std::string::npos);
  EXPECT_EQ(text.find(look_up), text.rfind(look_up)) << "only the program's own entry sequence";
  EXPECT_LT(text.find(marker(qbmap::MarkerMode::HITS, 2)), text.find("display 1"));
  EXPECT_GT(text.find(marker(qbmap::MarkerMode::HITS, 2)), text.find("entry for go to"));
}

// An ENTRY statement's line is counted with its entry point: the entry block starts at the
// ENTRY, wherever it stands in its paragraph, and its marker (after the entry sequence)
// follows the ENTRY statement, so that a call of the entry point passes it.
TEST(BlocksTest, AnEntryStatementIsInItsEntryBlock) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<Expected> blocks;
  };
  const std::vector<Case> cases = {
      {"after a GOBACK, mid-paragraph",
       " if x > 3 display \"many\" end-if\n"  // 4
       " goback.\n"                           // 5
       " entry \"more\" using x.\n"           // 6
       " display \"more\"\n"                  // 7
       " goback.\n",                          // 8
       {{BlockKind::PARAGRAPH, 4, {4}},
        {BlockKind::THEN, 4, {4}},
        {BlockKind::IMPLICIT_ELSE, 4, {}},
        {BlockKind::CONTINUATION, 5, {5}},
        {BlockKind::ENTRY, 6, {6, 7, 8}}}},
      {"after a statement that continues",
       "p1.\n"              // 4
       " display \"a\".\n"  // 5
       " entry \"b\".\n"    // 6
       " display \"b\".\n"  // 7
       "p2.\n"              // 8
       " goback.\n",        // 9
       {{BlockKind::PARAGRAPH, 4, {5}},
        {BlockKind::ENTRY, 6, {6, 7}},
        {BlockKind::PARAGRAPH, 8, {9}}}},
      {"last of its paragraph",
       "p1.\n"            // 4
       " goback.\n"       // 5
       " entry \"b\".\n"  // 6
       "p2.\n"            // 7
       " goback.\n",      // 8
       {{BlockKind::PARAGRAPH, 4, {5}},
        {BlockKind::ENTRY, 6, {6}},
        {BlockKind::PARAGRAPH, 7, {8}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unit is kept in a variable because its tokens are searched again below for the place of
    // ENTRY.
    SourceUnit u = unit(HEAD + c.body);
    ModuleInstrumentation mi = find_blocks({u}, qbmap::MarkerMode::COUNTS, "t", "20261224010203");
    expect_blocks(mi.map, c.blocks);
    // Each case has exactly one ENTRY statement, so these two loops find one block number and one
    // offset. The offset is the end of the word ENTRY, not of the whole statement.
    uint32_t entry_block = 0;
    for (const qbmap::Block& b : mi.map.blocks)
      if (b.kind == BlockKind::ENTRY) entry_block = b.number;
    size_t entry_end = 0;
    for (const Token& t : u.scan.tokens)
      if (t.upper == "ENTRY") entry_end = t.end;
    // The entry block's marker comes once, after the ENTRY statement and the entry
    // sequence that registers the program when it is entered there.
    size_t markers = 0;
    // rfind with position 0 tests whether the line starts with the marker, so a marker followed by
    // a period counts too.
    for (const Insertion& ins : mi.insertions[0])
      for (size_t k = 0; k < ins.lines.size(); ++k)
        if (ins.lines[k].rfind(marker(qbmap::MarkerMode::COUNTS, entry_block), 0) == 0) {
          ++markers;
          EXPECT_GT(ins.offset, entry_end);
          // This must hold before the next line subtracts: k is unsigned, and a smaller k would
          // wrap around to a huge index.
          ASSERT_GE(k, entry_sequence().size());
          EXPECT_EQ(ins.lines[k - entry_sequence().size()], entry_sequence()[0]);
        }
    EXPECT_EQ(markers, 1u);
  }
}

// A branch needs at least two outcomes. READ with only AT END gets a second, implicit arm for the
// read that succeeds, and EVALUATE with one WHEN gets a second arm for no match.
TEST(BlocksTest, BranchesAreStatementsWithSeveralOutcomes) {
  ModuleInstrumentation mi =
      find_blocks({unit(HEAD + "p1.\n perform 3 times continue end-perform\n"
                               " read f at end continue end-read\n"
                               " evaluate x when 1 continue end-evaluate.\n")},
                  qbmap::MarkerMode::COUNTS, "t", "20261224010203");
  ASSERT_EQ(mi.map.branches.size(), 2u) << "the inline PERFORM's body is a block, no branch";
  EXPECT_EQ(mi.map.branches[0].kind, "READ");
  ASSERT_EQ(mi.map.branches[0].arms.size(), 2u);
  EXPECT_EQ(mi.map.branches[0].arms[1].kind, BlockKind::IMPLICIT_PHRASE);
  EXPECT_EQ(mi.map.branches[1].kind, "EVALUATE");
  EXPECT_EQ(mi.map.branches[1].arms.size(), 2u);
}

TEST(BlocksTest, MarkersOfEachMode) {
  // Counts add 1 to the native counter of block 7; the recorder stops the cell at 16777215.
  EXPECT_EQ(marker(qbmap::MarkerMode::COUNTS, 7), "SET QBCOBC-COUNTER-7 UP BY 1");
  // Hits store 1 into the low byte of cell 7 (bytes 19 to 21), an item of its own.
  EXPECT_EQ(marker(qbmap::MarkerMode::HITS, 7), "MOVE X\"01\" TO QBCOBC-HIT-7");
}

}  // namespace
}  // namespace qb::qbcobc

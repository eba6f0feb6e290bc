// The pieces of a report on their own: figures of one source place added up over the
// modules that hold it, block counts in every results mode, and the changed lines a diff
// names.
#include <gtest/gtest.h>

#include "report/changed_lines.h"
#include "report/coverage_model.h"
#include "report/map_finder.h"
#include "report/writers.h"
#include "report_support.h"

namespace qb::qbr::testing {
namespace {

using qb::qbmap::BlockKind;
using qb::qbmap::BlockMap;
using report::ModuleCoverage;

// A module whose one paragraph runs a copybook statement and an IF on copybook lines.
BlockMap module_with_copybook(const std::string& module) {
  BlockMap map;
  map.module = module;
  map.timestamp = "20261222090000";
  map.item_count = 3;
  map.sources = {"/src/" + module + ".cob", "/src/SHARED.cpy"};
  map.programs = {{"MAIN", "", 0, 2}};
  map.blocks = {
      {1, "MAIN", "", "P", BlockKind::PARAGRAPH, 0, 5, 6, {{0, 6}, {1, 2}, {1, 3}}},
      {2, "MAIN", "", "P", BlockKind::THEN, 1, 4, 4, {{1, 4}}},
      {3, "MAIN", "", "P", BlockKind::IMPLICIT_ELSE, 1, 5, 5, {}},
  };
  map.paragraphs = {{"MAIN", "", "P", 0, 5, 6, 1}};
  map.branches = {{"IF", "MAIN", 1, 3, {{2, BlockKind::THEN}, {3, BlockKind::IMPLICIT_ELSE}}}};
  return map;
}

const report::FileCoverage* file_named(const report::Coverage& c, const std::string& path) {
  for (const auto& f : c.files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

TEST(ReportModel, ACopybookInTwoModulesIsOneFileWhoseFiguresAddUp) {
  const BlockMap a = module_with_copybook("A.so");
  const BlockMap b = module_with_copybook("B.so");
  std::vector<ModuleCoverage> modules{{&a, {5, 5, 0}, true, std::nullopt},
                                      {&b, {2, 0, 2}, true, std::nullopt}};
  report::Coverage c = report::build_coverage(modules, [](const std::string& p) { return p; });
  ASSERT_EQ(c.files.size(), 3u);
  const report::FileCoverage* shared = file_named(c, "/src/SHARED.cpy");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->lines, (std::map<uint32_t, uint64_t>{{2, 7}, {3, 7}, {4, 5}}));
  ASSERT_EQ(shared->branches.size(), 1u);  // one statement, both modules' arms added
  EXPECT_EQ(shared->branches[0].arms[0].count, 5u);
  EXPECT_EQ(shared->branches[0].arms[1].count, 2u);
  EXPECT_EQ(shared->totals.arms_hit, 2u);
  // Each module's program keeps its own figures.
  ASSERT_EQ(c.programs.size(), 2u);
  EXPECT_EQ(c.programs[0].totals.arms_hit, 1u);  // A took THEN only
  EXPECT_EQ(c.programs[1].totals.lines, 4u);
  EXPECT_EQ(c.programs[1].totals.lines_hit, 3u);  // B never ran line 4
  EXPECT_EQ(c.totals.lines, 5u);                  // A.cob 6, SHARED.cpy 2 to 4, B.cob 6
}

// In hits mode a count is a number of runs: two modules that both ran a copybook line in
// the same three runs must not make it six runs. Lines, arms and paragraphs all take the
// largest figure; a copybook paragraph is one paragraph over its programs.
TEST(ReportModel, RunsOfACopybookInSeveralModulesNeverExceedTheRuns) {
  BlockMap a = module_with_copybook("A.so");
  BlockMap b = module_with_copybook("B.so");
  b.programs[0].name = "OTHER";
  for (auto& block : b.blocks) block.program = "OTHER";
  b.branches[0].program = "OTHER";
  // The paragraph lies in the copybook in both.
  a.paragraphs = {{"MAIN", "", "P", 1, 2, 4, 1}};
  b.paragraphs = {{"OTHER", "", "P", 1, 2, 4, 1}};
  a.mode = b.mode = qb::qbmap::MarkerMode::HITS;
  std::vector<ModuleCoverage> modules{{&a, {3, 3, 0}, true, std::nullopt},
                                      {&b, {3, 1, 2}, true, std::nullopt}};
  report::Coverage c = report::build_coverage(modules, [](const std::string& p) { return p; });
  const report::FileCoverage* shared = file_named(c, "/src/SHARED.cpy");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->lines, (std::map<uint32_t, uint64_t>{{2, 3}, {3, 3}, {4, 3}}));
  ASSERT_EQ(shared->branches.size(), 1u);
  EXPECT_EQ(shared->branches[0].arms[0].count, 3u);
  EXPECT_EQ(shared->branches[0].arms[1].count, 2u);
  ASSERT_EQ(shared->paragraphs.size(), 1u);
  EXPECT_EQ(shared->paragraphs[0].count, 3u);
  EXPECT_EQ(shared->paragraphs[0].qualified_name(), "MAIN+OTHER.P");
  EXPECT_EQ(shared->totals.paragraphs, 1u);
  EXPECT_EQ(report::counts_note(*shared),
            "runs in which it ran (hits mode: A.so, B.so); a line of several modules shows the "
            "largest of their figures");
  // Executions still add up, and a module of each kind adds up to executions.
  a.mode = qb::qbmap::MarkerMode::COUNTS;
  c = report::build_coverage(modules, [](const std::string& p) { return p; });
  EXPECT_EQ(file_named(c, "/src/SHARED.cpy")->lines,
            (std::map<uint32_t, uint64_t>{{2, 6}, {3, 6}, {4, 4}}));
  EXPECT_EQ(file_named(c, "/src/SHARED.cpy")->paragraphs[0].count, 6u);
}

// The arm the source does not write is named as the phrase it stands for.
TEST(ReportModel, AnUnwrittenPhraseIsNamedByWhatItMeans) {
  BlockMap map = module_with_copybook("A.so");
  map.blocks[1].kind = BlockKind::SIZE_ERROR;
  map.blocks[2].kind = BlockKind::IMPLICIT_PHRASE;
  map.branches = {
      {"ADD", "MAIN", 1, 3, {{2, BlockKind::SIZE_ERROR}, {3, BlockKind::IMPLICIT_PHRASE}}}};
  std::vector<ModuleCoverage> modules{{&map, {1, 0, 1}, true, std::nullopt}};
  report::Coverage c = report::build_coverage(modules, [](const std::string& p) { return p; });
  const report::FileCoverage* shared = file_named(c, "/src/SHARED.cpy");
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->branches.size(), 1u);
  EXPECT_EQ(report::arm_summary(shared->branches[0]),
            "size error: never, not on size error (not written): 1");
  map.branches[0].arms[0].kind = BlockKind::NOT_AT_END;
  c = report::build_coverage(modules, [](const std::string& p) { return p; });
  EXPECT_EQ(file_named(c, "/src/SHARED.cpy")->branches[0].arms[1].kind, "at end (not written)");
}

TEST(ReportModel, TheFilterKeepsLinesBranchesAndParagraphsOfKeptLines) {
  const BlockMap a = module_with_copybook("A.so");
  std::vector<ModuleCoverage> modules{{&a, {1, 0, 1}, true, std::nullopt}};
  report::Coverage c = report::build_coverage(
      modules, [](const std::string& p) { return p; },
      [](const std::string& path, uint32_t line) {
        return path == "/src/SHARED.cpy" && line == 3;
      });
  ASSERT_EQ(c.files.size(), 1u);  // A.cob has no kept line
  EXPECT_EQ(c.files[0].lines, (std::map<uint32_t, uint64_t>{{3, 1}}));
  EXPECT_EQ(c.files[0].branches.size(), 1u);
  EXPECT_EQ(c.files[0].paragraphs.size(), 0u);  // P lies in A.cob
  EXPECT_EQ(c.totals.lines, 1u);
  EXPECT_EQ(c.totals.arms, 2u);
}

TEST(ReportModel, PercentagesAreTruncatedAndNothingToCoverHasNone) {
  EXPECT_EQ(report::percent_text(2, 3), "66.6%");
  EXPECT_EQ(report::percent_text(0, 0), "n/a");
  EXPECT_EQ(report::hundredths(0, 0), 10000u);  // no gate fails on nothing to cover
  EXPECT_EQ(report::percent_text(999, 1000), "99.9%");
  EXPECT_EQ(report::hundredths(1, 7), 1428u);
}

TEST(ChangedLinesDiff, AddedAndChangedLinesOfTheNewFile) {
  const std::string diff =
      "diff --git a/PAY.cob b/PAY.cob\n"
      "--- a/PAY.cob\n+++ b/PAY.cob\n"
      "@@ -10 +10 @@ MAIN-PARA.\n-old\n+new\n"
      "@@ -20,0 +21,2 @@\n+a\n+b\n"
      "@@ -30,3 +32,0 @@\n-gone\n-gone\n-gone\n"
      "diff --git a/OLD.cob b/OLD.cob\ndeleted file mode 100644\n--- a/OLD.cob\n+++ /dev/null\n"
      "@@ -1,2 +0,0 @@\n-x\n-y\n"
      "diff --git a/sub dir/N.cpy b/sub dir/N.cpy\nnew file mode 100644\n"
      "--- /dev/null\n+++ b/sub dir/N.cpy\n@@ -0,0 +1,3 @@\n+1\n+2\n+3\n";
  auto files = report::parse_unified_diff(diff);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files["PAY.cob"], (std::set<uint32_t>{10, 21, 22}));
  EXPECT_EQ(files["sub dir/N.cpy"], (std::set<uint32_t>{1, 2, 3}));
}

// git ends a "+++" name holding a space with a tab, and quotes a name holding a quote,
// backslash or control character with C escapes (octal for bytes it does not print).
TEST(ChangedLinesDiff, NamesWithSpacesQuotesAndEscapesAsGitWritesThem) {
  const std::string diff =
      "diff --git a/my file.cbl b/my renamed.cbl\nrename from my file.cbl\n"
      "rename to my renamed.cbl\n--- a/my file.cbl\t\n+++ b/my renamed.cbl\t\n"
      "@@ -2 +2 @@\n-b\n+B\n"
      "--- \"a/q\\\"x.cbl\"\n+++ \"b/q\\\"x.cbl\"\n@@ -1 +1 @@\n-a\n+A\n"
      "--- \"a/t\\tb\\\\c\\303\\251.cbl\"\n+++ \"b/t\\tb\\\\c\\303\\251.cbl\"\n"
      "@@ -3 +3 @@\n-a\n+A\n";
  auto files = report::parse_unified_diff(diff);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files["my renamed.cbl"], (std::set<uint32_t>{2}));
  EXPECT_EQ(files["q\"x.cbl"], (std::set<uint32_t>{1}));
  EXPECT_EQ(files["t\tb\\c\xc3\xa9.cbl"], (std::set<uint32_t>{3}));
}

// Block counts from entries of each results mode, through real collector runs.
TEST_F(QbrTest, BlockCountsFollowTheEntrysCountingMode) {
  configure({"RESULT modes.qbr ACCUMULATE"});
  for (int run = 0; run < 2; ++run) {
    run_programs({{"/app/COUNTS.so", collector::MODE_COUNTS, 3, {{1, 4}, {3, 16777215}}},
                  {"/app/BITS.so", collector::MODE_BIT_MAP, 10, {{1, 1}, {10, 1}}},
                  {"/app/CELLS.so", collector::MODE_CELLS, 2, {{2, 9}}}});
  }
  ResultsFile file;
  ASSERT_EQ(load_results("modes.qbr", &file), "");
  ASSERT_EQ(file.entries.size(), 3u);
  std::map<std::string, std::vector<uint64_t>> counts;
  for (const EntryView& e : file.entries) {
    counts[std::string(e.fields.program_name())] = report::block_counts(e);
  }
  EXPECT_EQ(counts["COUNTS.so"], (std::vector<uint64_t>{8, 0, 16777215}));  // held at the limit
  EXPECT_EQ(counts["BITS.so"], (std::vector<uint64_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(counts["CELLS.so"], (std::vector<uint64_t>{0, 1}));  // ran or not
}

}  // namespace
}  // namespace qb::qbr::testing

// qbr summary on files written by real runs: the same lines as the run's own summary,
// cumulative columns for accumulated files, sorting, and the coverage threshold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_CELLS;
using collector::MODE_COUNTS;

// Drives the qbr command line on result files that the fixture's own program runs have just
// written, and checks exit status, output and error text. Where a test needs a file, it configures
// the result name, runs programs into it and then calls qbr; the order matters because a run
// writes to the file configured at that moment. The derived fixtures add sort keys, coverage
// thresholds, or three files prepared in advance. Percentages are cut to one decimal, not rounded:
// 2 of 3 shows as 66.6%.
class SummaryTest : public QbrTest {
 protected:
  // Three programs, one with a 13-character name that takes a line of its own:
  // 10 + 3 + 4 = 17 items, 1 + 2 + 4 = 7 executed.
  std::vector<ProgramRun> programs() {
    // PROGB comes first and the long name last, so a listing by name cannot come from run order by
    // accident. The trailing 2 for PROGA is its number of calls and returns in the Calls column;
    // the entries without it show 1.
    return {{"/app/bin/PROGB.so", MODE_BIT_MAP, 10, {{2, 1}}},
            {"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}, {3, 1}}, 2},
            {"/app/lib/LONGNAME12.so", MODE_CELLS, 4, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
  }
};

TEST_F(SummaryTest, FileOfOneRunShowsTheLinesThatRunShowed) {
  configure({"RESULT one.qbr"});
  run_programs(programs());
  // Copied before qbr is called, so the comparison below is with what the run itself printed.
  std::vector<std::string> run_summary = console;

  QbrOutcome o = qbr({"summary", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(lines_of(o.out), run_summary);
  // Comparing the two outputs would miss a change that hits both, so the text is pinned here as
  // well. A file of a single run has no cumulative columns.
  EXPECT_EQ(lines_of(o.out), (std::vector<std::string>{
                                 std::string(80, '='),
                                 "one.qbr                                            Run:   1    "
                                 "22 Dec 26 15:30",
                                 std::string(80, '-'),
                                 "                      Basic Blocks",
                                 "Program      Calls Total  done  left",
                                 "-------      ----- -----  ----  ----",
                                 "LONGNAME12.so",
                                 "                 1     4     4     0  100.0%",
                                 "PROGA.so         2     3     2     1   66.6%",
                                 "PROGB.so         1    10     1     9   10.0%",
                                 "All programs          17",
                             }));
}

TEST_F(SummaryTest, AccumulatedFileShowsStoredFiguresInTheCumulativeColumns) {
  // With ACCUMULATE both runs end up in all.qbr, so the heading says Run: 2 and carries the time
  // of the second run, 16:05.
  configure({"RESULT all.qbr ACCUMULATE"});
  run_programs(programs());
  set_time(16, 5);
  // The second run: PROGA again (item 2 this time), PROGB not at all.
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{2, 1}}}});

  QbrOutcome o = qbr({"summary", "all.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Calls add up, while executed items are united: PROGA has 2 + 1 = 3 calls, and items 1 and 3
  // plus item 2 make 3 of 3. PROGB keeps its figures from the first run. The total is 4 + 3 + 1 =
  // 8 of 17, 47.05..., cut to 47.0%. Calls, done and left under Basic Blocks stay blank.
  EXPECT_EQ(lines_of(o.out),
            (std::vector<std::string>{
                std::string(80, '='),
                "all.qbr                                            Run:   2    22 Dec 26 16:05",
                std::string(80, '-'),
                "                      Basic Blocks             Cumulative Result",
                "Program      Calls Total  done  left            calls  done  left",
                "-------      ----- -----  ----  ----            -----  ----  ----",
                "LONGNAME12.so",
                "                       4                            1     4     0  100.0%",
                "PROGA.so               3                            3     3     0  100.0%",
                "PROGB.so              10                            1     1     9   10.0%",
                "All programs          17                                  8         47.0%",
            }));
}

struct SortCase {
  const char* key;
  std::vector<std::string> order;
};

class SummarySortTest : public SummaryTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SummarySortTest, OrdersTheProgramLines) {
  configure({"RESULT one.qbr"});
  run_programs(programs());
  QbrOutcome o = qbr({"summary", "--sort", GetParam().key, "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(o.out)) {
    for (const char* name : {"LONGNAME12.so", "PROGA.so", "PROGB.so"}) {
      // With start position 0, rfind can match only at the beginning of the line, which makes it a
      // prefix test. The long name stands on its own line and its figures on an indented one, so
      // each program is recorded once.
      if (line.rfind(name, 0) == 0) names.push_back(name);
    }
  }
  EXPECT_EQ(names, GetParam().order);
  // The total stays at the end whatever the sort key.
  EXPECT_EQ(lines_of(o.out).back(), "All programs          17");
}

// Coverage sorts from lowest to highest (10.0, 66.6, 100.0), blocks from largest to smallest (10,
// 4, 3).
INSTANTIATE_TEST_SUITE_P(
    Keys, SummarySortTest,
    ::testing::Values(SortCase{"name", {"LONGNAME12.so", "PROGA.so", "PROGB.so"}},
                      SortCase{"coverage", {"PROGB.so", "PROGA.so", "LONGNAME12.so"}},
                      SortCase{"blocks", {"PROGB.so", "LONGNAME12.so", "PROGA.so"}}));

// Total 3 of 4 items executed: exactly 75 per cent.
struct ThresholdCase {
  // Kept as text because it goes on the command line as it stands and its exact spelling comes
  // back in the error message.
  const char* percent;
  int status;
};

class FailUnderTest : public SummaryTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(FailUnderTest, ExitStatusAroundTheTotal) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 1}, {2, 1}, {4, 1}}}});
  QbrOutcome o = qbr({"summary", "--fail-under", GetParam().percent, "one.qbr"});
  EXPECT_EQ(o.status, GetParam().status);
  EXPECT_FALSE(o.out.empty());  // the summary is shown either way
  if (GetParam().status == 2) {
    // The measured figure has one decimal, the required one is echoed as typed, so a limit of
    // 75.01 reads "75.0% is below the required 75.01%".
    EXPECT_EQ(o.err, std::string("qbr: total coverage 75.0% is below the required ") +
                         GetParam().percent + "%\n");
  } else {
    EXPECT_EQ(o.err, "");
  }
}

// A total equal to the limit passes. The case 75.01 shows that the second decimal counts: a limit
// cut to 75.0 would let the run through with status 0.
INSTANTIATE_TEST_SUITE_P(Thresholds, FailUnderTest,
                         ::testing::Values(ThresholdCase{"75", 0}, ThresholdCase{"75.0", 0},
                                           ThresholdCase{"74.99", 0}, ThresholdCase{"75.01", 2},
                                           ThresholdCase{"76", 2}, ThresholdCase{"0", 0},
                                           ThresholdCase{"100", 2}));

TEST_F(SummaryTest, FailUnderRejectsWhatIsNotAPercentage) {
  // Above 100, three decimals (two are accepted in the cases above), negative, or no number.
  for (const char* bad : {"101", "75.001", "-1", "abc", "", "."}) {
    QbrOutcome o = qbr({"summary", "--fail-under", bad, "one.qbr"});
    // Status 1 marks a wrong argument, as opposed to 2 for coverage below the limit, and no
    // summary is printed. The test writes no one.qbr, yet the message has to name the option.
    EXPECT_EQ(o.status, 1) << bad;
    EXPECT_NE(o.err.find("--fail-under"), std::string::npos) << bad << ": " << o.err;
    EXPECT_EQ(o.out, "") << bad;
  }
}

TEST_F(SummaryTest, SeveralFilesPerFileEachWithTheirLinesAndOneTotal) {
  configure({"RESULT a.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 1}}}});
  // Configuring again sends the next run to b.qbr, so each file holds one program.
  configure({"RESULT b.qbr"});
  run_programs({{"/app/bin/PROGB.so", MODE_BIT_MAP, 4, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}});

  // 5 of 8: 62.5 per cent over both, below 63 although b alone is at 100.
  QbrOutcome o = qbr({"summary", "--per-file", "--fail-under", "63", "a.qbr", "b.qbr"});
  EXPECT_EQ(o.status, 2);
  std::vector<std::string> lines = lines_of(o.out);
  // One file's part takes 8 lines: two rules with the title between them, three heading lines, one
  // program line and its total. The second part therefore starts at index 8, its program line is 8
  // + 6 = 14, and the line for both files is 16.
  ASSERT_EQ(lines.size(), 2 * 8 + 1u);
  EXPECT_EQ(lines[6], "PROGA.so         1     4     1     3   25.0%");
  EXPECT_EQ(lines[8].substr(0, 7), "=======");
  EXPECT_EQ(lines[14], "PROGB.so         1     4     4     0  100.0%");
  EXPECT_EQ(lines[16], "All 2 files: 5 of 8 basic blocks executed, 62.5%");
  EXPECT_EQ(o.err, "qbr: total coverage 62.5% is below the required 63%\n");
  // The same total meets a limit of exactly 62.5.
  EXPECT_EQ(qbr({"summary", "--per-file", "--fail-under", "62.5", "a.qbr", "b.qbr"}).status, 0);
}

// Three per-process files of one application: PROGA (4 blocks) runs blocks 1, 1-2 and 3,
// PROGB (2 blocks) runs block 1 in the first process only. Merged: 3 of 4 and 1 of 2, 4
// of 6 (66.6%); added up file by file: 1 + 2 + 1 + 1 of 4 + 4 + 4 + 2 (35.7%).
class SeveralFilesTest : public SummaryTest {
 protected:
  void SetUp() override {
    SummaryTest::SetUp();
    const std::vector<std::vector<ProgramRun>> runs = {
        {{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 1}}},
         {"/app/bin/PROGB.so", MODE_BIT_MAP, 2, {{1, 1}}}},
        {{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 2}, {2, 1}}}},
        {{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{3, 1}}}},
    };
    // Time and process id have to be set before the run they belong to. <PID> becomes 201, 202 and
    // 203, which gives every run its own file, at 10:00, 11:00 and 12:00.
    for (size_t i = 0; i < runs.size(); ++i) {
      set_time(10 + static_cast<int>(i), 0);
      process_id = 201 + static_cast<uint32_t>(i);
      configure({"RESULT run-<PID>.qbr"});
      run_programs(runs[i]);
    }
  }
  // These names must agree with the process ids set in SetUp.
  const std::vector<std::string> files_ = {"run-201.qbr", "run-202.qbr", "run-203.qbr"};
  // The files go after the command and its options; args is a copy, so the caller's list is not
  // changed.
  std::vector<std::string> with_files(std::vector<std::string> args) const {
    args.insert(args.end(), files_.begin(), files_.end());
    return args;
  }
};

TEST_F(SeveralFilesTest, SummaryShowAndExportMergeFirstExactlyAsMergeDoes) {
  // The merged file under the name that several inputs go by, so that the outputs match.
  const std::string merged_file = "3 files merged";
  QbrOutcome merge = qbr(with_files({"merge", "-o", merged_file}));
  ASSERT_EQ(merge.status, 0) << merge.err;

  for (const char* command : {"summary", "show"}) {
    SCOPED_TRACE(command);
    QbrOutcome several = qbr(with_files({command}));
    QbrOutcome merged = qbr({command, merged_file});
    ASSERT_EQ(several.status, 0) << several.err;
    EXPECT_EQ(several.err, "");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(several.out, merged.out);
  }
  nlohmann::json several = nlohmann::json::parse(qbr(with_files({"export"})).out);
  nlohmann::json merged = nlohmann::json::parse(qbr({"export", merged_file}).out);
  // The programs must agree, but the rest differs by design: the first export lists three inputs
  // and is marked merged, the second reads a single file and is not, although a merge produced
  // that file.
  EXPECT_EQ(several["programs"], merged["programs"]);
  EXPECT_EQ(several["inputs"], nlohmann::json(files_));
  EXPECT_EQ(several["merged"], true);
  EXPECT_EQ(merged["merged"], false);

  std::vector<std::string> lines = lines_of(qbr(with_files({"summary"})).out);
  ASSERT_FALSE(lines.empty());
  // A block hit in several files counts once: block 1 of PROGA is in two of them and adds 1. That
  // gives 3 + 1 = 4 of 6.
  EXPECT_EQ(lines.back(),
            "All programs           6                                  4         66.6%");
}

TEST_F(SeveralFilesTest, FailUnderJudgesTheMergedFigures) {
  // The merged 66.66... lies between the limits 66 and 67, so one passes and the other fails.
  EXPECT_EQ(qbr(with_files({"summary", "--fail-under", "66"})).status, 0);
  QbrOutcome below = qbr(with_files({"summary", "--fail-under", "67"}));
  EXPECT_EQ(below.status, 2);
  EXPECT_EQ(below.err, "qbr: total coverage 66.6% is below the required 67%\n");
  // File by file, as before: 5 of 14.
  QbrOutcome per_file = qbr(with_files({"summary", "--per-file", "--fail-under", "66"}));
  // The limit of 66 that the merged figures met fails here, because --per-file adds up the files
  // instead.
  EXPECT_EQ(per_file.status, 2);
  EXPECT_EQ(lines_of(per_file.out).back(), "All 3 files: 5 of 14 basic blocks executed, 35.7%");
}

}  // namespace
}  // namespace qb::qbr::testing

// qbr summary on files written by real runs: the same lines as the run's own summary,
// cumulative columns for accumulated files, sorting, and the coverage threshold.
#include <gtest/gtest.h>

#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_CELLS;
using collector::MODE_COUNTS;

class SummaryTest : public QbrTest {
 protected:
  // Three programs, one with a 13-character name that takes a line of its own:
  // 10 + 3 + 4 = 17 items, 1 + 2 + 4 = 7 executed.
  std::vector<ProgramRun> programs() {
    return {{"/app/bin/PROGB.so", MODE_BIT_MAP, 10, {{2, 1}}},
            {"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}, {3, 1}}, 2},
            {"/app/lib/LONGNAME12.so", MODE_CELLS, 4, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
  }
};

TEST_F(SummaryTest, FileOfOneRunShowsTheLinesThatRunShowed) {
  configure({"RESULT one.qbr"});
  run_programs(programs());
  std::vector<std::string> run_summary = console;

  QbrOutcome o = qbr({"summary", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(lines_of(o.out), run_summary);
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
  configure({"RESULT all.qbr ACCUMULATE"});
  run_programs(programs());
  set_time(16, 5);
  // The second run: PROGA again (item 2 this time), PROGB not at all.
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{2, 1}}}});

  QbrOutcome o = qbr({"summary", "all.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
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
      if (line.rfind(name, 0) == 0) names.push_back(name);
    }
  }
  EXPECT_EQ(names, GetParam().order);
  EXPECT_EQ(lines_of(o.out).back(), "All programs          17");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SummarySortTest,
    ::testing::Values(SortCase{"name", {"LONGNAME12.so", "PROGA.so", "PROGB.so"}},
                      SortCase{"coverage", {"PROGB.so", "PROGA.so", "LONGNAME12.so"}},
                      SortCase{"blocks", {"PROGB.so", "LONGNAME12.so", "PROGA.so"}}));

// Total 3 of 4 items executed: exactly 75 per cent.
struct ThresholdCase {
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
    EXPECT_EQ(o.err, std::string("qbr: total coverage 75.0% is below the required ") +
                         GetParam().percent + "%\n");
  } else {
    EXPECT_EQ(o.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FailUnderTest,
                         ::testing::Values(ThresholdCase{"75", 0}, ThresholdCase{"75.0", 0},
                                           ThresholdCase{"74.99", 0}, ThresholdCase{"75.01", 2},
                                           ThresholdCase{"76", 2}, ThresholdCase{"0", 0},
                                           ThresholdCase{"100", 2}));

TEST_F(SummaryTest, FailUnderRejectsWhatIsNotAPercentage) {
  for (const char* bad : {"101", "75.001", "-1", "abc", "", "."}) {
    QbrOutcome o = qbr({"summary", "--fail-under", bad, "one.qbr"});
    EXPECT_EQ(o.status, 1) << bad;
    EXPECT_NE(o.err.find("--fail-under"), std::string::npos) << bad << ": " << o.err;
    EXPECT_EQ(o.out, "") << bad;
  }
}

TEST_F(SummaryTest, SeveralFilesEachWithTheirLinesAndOneTotal) {
  configure({"RESULT a.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 1}}}});
  configure({"RESULT b.qbr"});
  run_programs({{"/app/bin/PROGB.so", MODE_BIT_MAP, 4, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}});

  // 5 of 8: 62.5 per cent over both, below 63 although b alone is at 100.
  QbrOutcome o = qbr({"summary", "--fail-under", "63", "a.qbr", "b.qbr"});
  EXPECT_EQ(o.status, 2);
  std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 2 * 8 + 1u);
  EXPECT_EQ(lines[6], "PROGA.so         1     4     1     3   25.0%");
  EXPECT_EQ(lines[8].substr(0, 7), "=======");
  EXPECT_EQ(lines[14], "PROGB.so         1     4     4     0  100.0%");
  EXPECT_EQ(lines[16], "All 2 files: 5 of 8 basic blocks executed, 62.5%");
  EXPECT_EQ(o.err, "qbr: total coverage 62.5% is below the required 63%\n");
  EXPECT_EQ(qbr({"summary", "--fail-under", "62.5", "a.qbr", "b.qbr"}).status, 0);
}

}  // namespace
}  // namespace qb::qbr::testing

// qbr show on files written by real runs: the figures of each program, the items never
// executed as ranges, counts on request, and the choice of programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_CELLS;
using collector::MODE_COUNTS;

class ShowTest : public QbrTest {
 protected:
  void SetUp() override {
    QbrTest::SetUp();
    configure({"RESULT one.qbr"});
    // 12 items with 5, 6 and 8 executed: never "1-4, 7, 9-12". Bit map items 1, 8, 9
    // and 17 cross byte boundaries.
    run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 12, {{5, 3}, {6, 16777215}, {8, 1}}, 4},
                  {"/app/bin/PROGB.so", MODE_BIT_MAP, 17, {{1, 1}, {8, 1}, {9, 1}, {17, 1}}},
                  {"/app/bin/PROGC.so", MODE_CELLS, 0, {}}});
  }
};

const char* const PROGA_TEXT =
    "PROGA.so\n"
    "  file name:      /app/bin/PROGA.so\n"
    "  mode:           2 (counts)\n"
    "  items:          12\n"
    "  executed:       3\n"
    "  calls:          4\n"
    "  time stamp:     20261222101500\n"
    "  never executed: 1-4, 7, 9-12\n";

TEST_F(ShowTest, EveryProgramInFileOrder) {
  QbrOutcome o = qbr({"show", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // The run appends its programs newest registration first.
  EXPECT_EQ(o.out,
            "PROGC.so\n"
            "  file name:      /app/bin/PROGC.so\n"
            "  mode:           0 (cells)\n"
            "  items:          0\n"
            "  executed:       0\n"
            "  calls:          1\n"
            "  time stamp:     20261222101500\n"
            "  never executed: none\n"
            "\n"
            "PROGB.so\n"
            "  file name:      /app/bin/PROGB.so\n"
            "  mode:           1 (bit map)\n"
            "  items:          17\n"
            "  executed:       4\n"
            "  calls:          1\n"
            "  time stamp:     20261222101500\n"
            "  never executed: 2-7, 10-16\n"
            "\n" +
                std::string(PROGA_TEXT));
}

TEST_F(ShowTest, CountsOfExecutedItemsInCountsModeOnly) {
  QbrOutcome o = qbr({"show", "one.qbr", "PROGA.so", "PROGB.so", "--counts"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> lines = lines_of(o.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("counts:") == 2; }),
            1);
  EXPECT_NE(o.out.find(std::string(PROGA_TEXT) + "  counts:         5=3, 6=16777215, 8=1\n"),
            std::string::npos)
      << o.out;
}

TEST_F(ShowTest, ChosenProgramsByNameOrFileName) {
  QbrOutcome by_name = qbr({"show", "one.qbr", "PROGA.so"});
  EXPECT_EQ(by_name.status, 0);
  EXPECT_EQ(by_name.out, PROGA_TEXT);
  QbrOutcome by_file = qbr({"show", "one.qbr", "/app/bin/PROGA.so"});
  EXPECT_EQ(by_file.out, PROGA_TEXT);
}

TEST_F(ShowTest, UnknownProgramIsNamedAndGivesStatus1) {
  QbrOutcome o = qbr({"show", "one.qbr", "PROGA.so", "NOSUCH.so"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "qbr: one.qbr: no program NOSUCH.so\n");
  EXPECT_EQ(o.out, PROGA_TEXT);
}

TEST_F(ShowTest, TimeStampOffShowsNone) {
  configure({"RESULT plain.qbr", "TIMESTAMP OFF"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}}});
  QbrOutcome o = qbr({"show", "plain.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("  time stamp:     none\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  never executed: 2\n"), std::string::npos) << o.out;
}

// Several files: merged (PROGA's counts add up over both), or each under its own heading
// with --per-file; the arguments after the first that name files are results files, the
// others program names.
TEST_F(ShowTest, SeveralFilesMergedOrPerFileWithProgramNames) {
  configure({"RESULT two.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 12, {{1, 2}, {5, 1}}}});

  QbrOutcome merged = qbr({"show", "one.qbr", "two.qbr", "PROGA.so"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out,
            "PROGA.so\n"
            "  file name:      /app/bin/PROGA.so\n"
            "  mode:           2 (counts)\n"
            "  items:          12\n"
            "  executed:       4\n"
            "  calls:          5\n"
            "  time stamp:     20261222101500\n"
            "  never executed: 2-4, 7, 9-12\n");

  QbrOutcome per_file = qbr({"show", "--per-file", "one.qbr", "two.qbr", "PROGA.so"});
  ASSERT_EQ(per_file.status, 0) << per_file.err;
  EXPECT_EQ(per_file.out, std::string("== one.qbr\n") + PROGA_TEXT +
                              "\n== two.qbr\n"
                              "PROGA.so\n"
                              "  file name:      /app/bin/PROGA.so\n"
                              "  mode:           2 (counts)\n"
                              "  items:          12\n"
                              "  executed:       2\n"
                              "  calls:          1\n"
                              "  time stamp:     20261222101500\n"
                              "  never executed: 2-4, 6-12\n");

  QbrOutcome unknown = qbr({"show", "one.qbr", "two.qbr", "PROGZ.so"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "qbr: 2 files merged: no program PROGZ.so\n");
  QbrOutcome unknown_per_file = qbr({"show", "--per-file", "one.qbr", "two.qbr", "PROGZ.so"});
  EXPECT_EQ(unknown_per_file.status, 1);
  EXPECT_EQ(unknown_per_file.err, "qbr: no program PROGZ.so in any of the 2 files\n");
}

// A program's module often lies in the current folder under the very name given as the
// program (qbr run from the application's folder): it is a program name, not a results
// file. A results file is known by its .qbr name or its header.
TEST_F(ShowTest, ExistingFileThatIsNoResultsFileIsAProgramName) {
  write_file("PROGA.so", std::string("\x7f"
                                     "ELF",
                                     4) +
                             std::string(60, '\0'));
  QbrOutcome o = qbr({"show", "one.qbr", "PROGA.so"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, PROGA_TEXT);

  configure({"RESULT two.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 12, {{1, 2}, {5, 1}}}});
  std::filesystem::copy_file(path("two.qbr"), path("two.results"));
  QbrOutcome by_header = qbr({"show", "one.qbr", "two.results", "PROGA.so"});
  EXPECT_EQ(by_header.status, 0) << by_header.err;
  EXPECT_EQ(by_header.out, qbr({"show", "one.qbr", "two.qbr", "PROGA.so"}).out);
}

}  // namespace
}  // namespace qb::qbr::testing

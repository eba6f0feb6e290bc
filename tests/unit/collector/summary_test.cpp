// The run summary: edit forms of its number fields, the heading with and without the
// cumulative columns, program lines for short, 12-, 13- and over-73-character names, the
// closing line, and where the lines go (console, log file, both, neither).
#include "collector/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "collector/entries.h"
#include "collector/state.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::ElementsAreArray;

// Checks the run summary at two levels. The first tests call the edit and compose functions with
// explicit figures and compare full 80-column lines, while the placer tests check which columns a
// step may touch. The fixture tests configure the collector, run programs, clear the console and
// call exit_entry, then compare the lines that arrive on the console or in the log. Expected text
// is written trimmed in both, and wide pads it where the composed line keeps its trailing blanks.
struct CountCase {
  int64_t value;
  // Total characters of the field, with the sign and the scale letter counted in.
  size_t width;
  const char* shown;
};

// A value that fits is shown in full. Otherwise it is divided by 1000 until digits, sign and
// letter fit, and the remainder is cut: 99999999 in 5 is still too wide as 99999K, so it becomes
// 99M. The minus sign can force a further step: 4294967295 fits as 4294M, but its negative needs
// six characters that way and drops to -4G.
TEST(SummaryEditForms, CountsRightAlignedAndScaledWhenTooWide) {
  const CountCase cases[] = {
      {0, 5, "    0"},         {7, 5, "    7"},        {99999, 5, "99999"},
      {100000, 5, " 100K"},    {123456, 5, " 123K"},   {99999999, 5, "  99M"},
      {100000000, 5, " 100M"}, {16777215, 5, "  16M"}, {4294967295, 5, "4294M"},
      {9999, 4, "9999"},       {10000, 4, " 10K"},     {65535, 4, " 65K"},
      {-4, 5, "   -4"},        {-99999, 5, " -99K"},   {-4294967295, 5, "  -4G"},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(edit_count(c.value, c.width), c.shown) << c.value << " in " << c.width;
  }
}

// The input is in hundredths of a percent and the last digit is dropped, so 6666 and 6667 both
// give 66.6. The field has five characters: 99999 still fits as 999.9, while 100000 would need six
// and is shown as asterisks.
TEST(SummaryEditForms, PercentOneDecimalCutTowardsZero) {
  const std::pair<uint64_t, const char*> cases[] = {
      {10000, "100.0"}, {6666, " 66.6"}, {6667, " 66.6"},  {0, "  0.0"},      {9, "  0.0"},
      {10, "  0.1"},    {1875, " 18.7"}, {99999, "999.9"}, {100000, "*****"},
  };
  for (const auto& [hundredths, shown] : cases) {
    EXPECT_EQ(edit_percent(hundredths), shown) << hundredths;
  }
}

// ---- Lines composed from explicit inputs ------------------------------------------------

// An expected line at its full 80 columns.
std::string wide(std::string line) {
  // Resizing also cuts, so an expected line longer than 80 columns would be compared by its first
  // 80 only.
  line.resize(SUMMARY_LINE_WIDTH, ' ');
  return line;
}

// The percentage is executed * 10000 / items in whole numbers, so 2 of 3 gives 20000 / 3 = 6666.
// With 4294967294 executed the product no longer fits 32 bits, and a result other than 9999 would
// reveal a wrapped product.
TEST(SummaryFigures, CoverageTruncatesInSixtyFourBitsAndDividesByOneForNoItems) {
  const struct {
    uint64_t items, executed;
    // Signed, because more can be executed than there are items: 0 items with 5 executed leaves
    // -5.
    int64_t left;
    uint64_t percent;
  } cases[] = {
      {3, 2, 1, 6666},  // 66.66..., cut, not rounded
      {3, 3, 0, 10000},
      {0, 0, 0, 0},
      {0, 5, -5, 50000},  // bits beyond the item count, divisor 1
      {4294967295, 4294967295, 0, 10000},
      {4294967295, 4294967294, 1, 9999},
  };
  for (const auto& c : cases) {
    Coverage got = coverage_of(c.items, c.executed);
    EXPECT_EQ(got.items_left, c.left) << c.executed << " of " << c.items;
    EXPECT_EQ(got.percent_covered, c.percent) << c.executed << " of " << c.items;
  }
}

struct HeadingCase {
  // Serves both as the failure message and, through case_name, as the test's name.
  const char* what;
  SummaryHeading heading;
  std::vector<std::string> expected;  // trimmed; compared at 80 columns
};

class SummaryHeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(SummaryHeadingTest, SixLinesOfEightyColumns) {
  const HeadingCase& c = GetParam();
  std::array<std::string, SUMMARY_HEADING_LINES> lines = compose_heading_lines(c.heading);
  // Stops the test on a mismatch, because the loop indexes expected by the number of composed
  // lines.
  ASSERT_EQ(c.expected.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], wide(c.expected[i])) << c.what << ", line " << i + 1;
  }
}

// The heading with the run line replaced.
std::vector<std::string> with_run_line(std::vector<std::string> lines, std::string run_line) {
  // Index 1 is the line between the two rules. The vector was passed by value, so the caller's
  // lines stay as they were.
  lines[1] = std::move(run_line);
  return lines;
}

// 8 + 52 = 60 characters, ten more than the heading shows of a result name.
const std::string SIXTY = "results/" + std::string(52, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryHeadingTest,
    ::testing::Values(
        HeadingCase{"first run",
                    {"res.qbr", 1, "261222", "15304567", false},
                    heading_lines("res.qbr", 1, false)},
        HeadingCase{"accumulated",
                    {"res.qbr", 2, "261222", "15304567", true},
                    heading_lines("res.qbr", 2, true)},
        HeadingCase{"result name cut to 50",
                    {SIXTY, 1, "261222", "15304567", false},
                    with_run_line(heading_lines("", 1, false), columns({{1, SIXTY.substr(0, 50)},
                                                                        {52, "Run:   1"},
                                                                        {64, "22 Dec 26 15:30"}}))},
        HeadingCase{
            "run number too wide",
            {"res.qbr", 10000, "261222", "15304567", false},
            with_run_line(heading_lines("", 1, false),
                          columns({{1, "res.qbr"}, {52, "Run: 10K"}, {64, "22 Dec 26 15:30"}}))},
        HeadingCase{
            "month 00",
            {"res.qbr", 1, "260022", "15304567", false},
            with_run_line(heading_lines("", 1, false),
                          columns({{1, "res.qbr"}, {52, "Run:   1"}, {64, "22 ??? 26 15:30"}}))},
        HeadingCase{
            "month 13",
            {"res.qbr", 1, "261322", "15304567", false},
            with_run_line(heading_lines("", 1, false),
                          columns({{1, "res.qbr"}, {52, "Run:   1"}, {64, "22 ??? 26 15:30"}}))},
        HeadingCase{
            "date and time cut short",
            {"res.qbr", 1, "26", "", false},
            with_run_line(heading_lines("", 1, false),
                          columns({{1, "res.qbr"}, {52, "Run:   1"}, {67, "??? 26"}, {76, ":"}}))}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return case_name(info.param.what); });
// A stored record's fields for the line tests.
EntryFields program(std::string file_name, uint8_t mode, uint32_t item_count,
                    uint32_t items_executed = 0, uint32_t call_count = 1) {
  // Fields not set here keep their defaults. In particular data stays empty, so the stored
  // executed count need not agree with the zeroed coverage data.
  EntryFields f;
  f.file_name = std::move(file_name);
  f.mode = mode;
  f.item_count = item_count;
  f.items_executed = items_executed;
  f.call_count = call_count;
  return f;
}

struct ProgramLinesCase {
  const char* what;
  EntryFields record;
  // Empty for a program that did not run; its record is then shown in the cumulative columns
  // alone.
  std::optional<RunFigures> this_run;
  bool cumulative;
  // Empty when the name is short enough, at most 12 characters, to share the line with the
  // figures.
  std::optional<std::string> name_line;  // trimmed
  std::string figures;                   // trimmed
};

class ProgramLinesTest : public ::testing::TestWithParam<ProgramLinesCase> {};

TEST_P(ProgramLinesTest, NameLineAndFigures) {
  const ProgramLinesCase& c = GetParam();
  ProgramLines lines = compose_program_lines(entry_bytes(c.record), c.this_run, c.cumulative);
  // Must hold before name_line is dereferenced below; a missing or an unexpected name line ends
  // the test here.
  ASSERT_EQ(lines.name_line.has_value(), c.name_line.has_value()) << c.what;
  if (c.name_line) {
    EXPECT_EQ(*lines.name_line, wide(*c.name_line)) << c.what;
  }
  EXPECT_EQ(lines.figures, wide(c.figures)) << c.what;
}

// 80 characters, so the cut to 73 leaves nothing of the ".cbl" ending.
const std::string LONG_NAME = std::string(76, 'L') + ".cbl";

// The left-hand columns take calls and executed from RunFigures, the right-hand ones from the
// record, and the item total comes from the record in both. The first case proves the split: its
// record says 9 executed, yet the line shows the run's 2 of 3. For the idle program, 3 of 16 is
// 18.75 percent, cut to 18.7. With 0 items and 11 executed the divisor is 1, which gives 110000
// hundredths, too wide for the field, so asterisks stand before the percent sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramLinesTest,
    ::testing::Values(
        ProgramLinesCase{"twelve characters stay on the line",
                         program("/a/ABCDEFGH.cbl", MODE_COUNTS, 3, 9), RunFigures{1, 2}, false,
                         std::nullopt,
                         columns({{1, "ABCDEFGH.cbl"},
                                  {14, "    1"},
                                  {20, "    3"},
                                  {26, "    2"},
                                  {32, "    1"},
                                  {39, " 66.6%"}})},
        ProgramLinesCase{
            "thirteen characters go on a line of their own",
            program("/a/ABCDEFGHI.cbl", MODE_COUNTS, 3), RunFigures{2, 3}, false, "ABCDEFGHI.cbl",
            columns({{14, "    2"}, {20, "    3"}, {26, "    3"}, {32, "    0"}, {39, "100.0%"}})},
        ProgramLinesCase{
            "a long name is cut to 73", program("/a/" + LONG_NAME, MODE_COUNTS, 1),
            RunFigures{1, 0}, false, LONG_NAME.substr(0, 73),
            columns({{14, "    1"}, {20, "    1"}, {26, "    0"}, {32, "    1"}, {39, "  0.0%"}})},
        ProgramLinesCase{"idle program: the record in the cumulative columns only",
                         program("/app/bin/OTHER.so", MODE_BIT_MAP, 16, 3, 7), std::nullopt, true,
                         std::nullopt,
                         columns({{1, "OTHER.so"},
                                  {20, "   16"},
                                  {49, "    7"},
                                  {55, "    3"},
                                  {61, "   13"},
                                  {68, " 18.7%"}})},
        ProgramLinesCase{"this run's figures beside the accumulated record",
                         program("/app/bin/PROGA.so", MODE_COUNTS, 3, 2, 5), RunFigures{1, 1}, true,
                         std::nullopt,
                         columns({{1, "PROGA.so"},
                                  {14, "    1"},
                                  {20, "    3"},
                                  {26, "    1"},
                                  {32, "    2"},
                                  {39, " 33.3%"},
                                  {49, "    5"},
                                  {55, "    2"},
                                  {61, "    1"},
                                  {68, " 66.6%"}})},
        ProgramLinesCase{"more executed than items", program("/app/bin/PROGA.so", MODE_BIT_MAP, 0),
                         RunFigures{1, 11}, false, std::nullopt,
                         columns({{1, "PROGA.so"},
                                  {14, "    1"},
                                  {20, "    0"},
                                  {26, "   11"},
                                  {32, "  -11"},
                                  {39, "*****%"}})}),
    [](const ::testing::TestParamInfo<ProgramLinesCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so the phrase goes
      // through case_name.
      return case_name(info.param.what);
    });
TEST(AllProgramsLine, TotalsAndTheirShareOnlyWithCumulativeColumns) {
  // 5 of 19 is 26.31 percent, cut to 26.3. Without cumulative columns the executed total and its
  // share are left out, though both totals are passed.
  EXPECT_EQ(compose_all_programs_line({19, 5}, true),
            wide(columns({{1, "All programs"}, {20, "   19"}, {55, "    5"}, {68, " 26.3%"}})));
  EXPECT_EQ(compose_all_programs_line({19, 5}, false),
            wide(columns({{1, "All programs"}, {20, "   19"}})));
  // No items at all must give 0.0 percent, not a division by zero.
  EXPECT_EQ(compose_all_programs_line({0, 0}, true),
            wide(columns({{1, "All programs"}, {20, "    0"}, {55, "    0"}, {68, "  0.0%"}})));
  // Totals are 64-bit: a results file of many large programs does not wrap.
  EXPECT_EQ(compose_all_programs_line({uint64_t{1} << 33, uint64_t{1} << 32}, true),
            wide(columns({{1, "All programs"}, {20, "8589M"}, {55, "4294M"}, {68, " 50.0%"}})));
}

// The end of a run builds a program line in steps and may overwrite or write it between
// them, so each placer must leave every column but its own as it found it.
struct PlacerCase {
  const char* what;
  // Receives the line as a span, so a placer can change characters but not the length.
  std::function<void(std::span<char>)> place;
  // Both ends are inclusive and count from 1.
  std::vector<std::pair<size_t, size_t>> own;  // first and last column of each field
};

class SummaryPlacerTest : public ::testing::TestWithParam<PlacerCase> {};

TEST_P(SummaryPlacerTest, WritesOnlyItsOwnColumns) {
  const PlacerCase& c = GetParam();
  // None of the placed texts contains '#', so a column that still holds it was not written.
  std::string line(SUMMARY_LINE_WIDTH, '#');
  c.place(line);
  for (size_t column = 1; column <= SUMMARY_LINE_WIDTH; ++column) {
    bool owned = std::any_of(c.own.begin(), c.own.end(), [&](auto range) {
      return column >= range.first && column <= range.second;
    });
    if (owned) {
      // A blank counts as written, so the padding in front of a right-aligned number belongs to
      // the field as well.
      EXPECT_NE(line[column - 1], '#') << c.what << ": column " << column << " not written";
    } else {
      EXPECT_EQ(line[column - 1], '#') << c.what << ": column " << column << " changed";
    }
  }
}

// The name has exactly 12 characters and so fills the whole name field.
const ByteVector PLACED = entry_bytes(program("/a/ABCDEFGH.cbl", MODE_COUNTS, 3, 2, 4));

// The name and the cumulative placers both write the item total in columns 20 to 24, so either may
// run first or alone. A percent field is six columns wide, five for the number and one for the
// percent sign.
INSTANTIATE_TEST_SUITE_P(
    Placers, SummaryPlacerTest,
    ::testing::Values(PlacerCase{"name columns",
                                 [](std::span<char> l) { put_name_columns(l, PLACED); },
                                 {{1, 12}, {20, 24}}},
                      PlacerCase{"run columns",
                                 [](std::span<char> l) {
                                   // The item count is passed separately, because RunFigures holds
                                   // only calls and executed, and the left and percent fields need
                                   // it: 3 - 2 = 1 and 66.6.
                                   put_run_columns(l, 3, RunFigures{1, 2});
                                 },
                                 {{14, 18}, {26, 30}, {32, 36}, {39, 44}}},
                      PlacerCase{"cumulative columns",
                                 [](std::span<char> l) { put_cumulative_columns(l, PLACED); },
                                 {{20, 24}, {49, 53}, {55, 59}, {61, 65}, {68, 73}}},
                      PlacerCase{"all programs, cumulative",
                                 [](std::span<char> l) {
                                   put_all_programs_columns(l, {3, 2}, true);
                                 },
                                 {{1, 12}, {20, 24}, {55, 59}, {68, 73}}},
                      PlacerCase{"all programs, this run only",
                                 [](std::span<char> l) {
                                   // The executed total is given here too, but the false flag must
                                   // keep its columns and the share's untouched.
                                   put_all_programs_columns(l, {3, 2}, false);
                                 },
                                 {{1, 12}, {20, 24}}},
                      // A line shorter than the fields: what lies past its end is cut, nothing
                      // beyond the line is touched.
                      PlacerCase{
                          "cumulative columns into the first 56 columns",
                          [](std::span<char> l) { put_cumulative_columns(l.first(56), PLACED); },
                          {{20, 24}, {49, 53}, {55, 56}}}),
    [](const ::testing::TestParamInfo<PlacerCase>& info) { return case_name(info.param.what); });

class SummaryTest : public CollectorTest {
 protected:
  static std::vector<std::string> concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// Without ACCUMULATE the summary has no cumulative columns. Programs are listed in the reverse of
// the order they ran in, so the long name, run last, comes first.
TEST_F(SummaryTest, FirstRunShowsThisRunOnlyWithShortTwelveThirteenAndLongNames) {
  configure({"RESULT res.qbr"});
  // With ".so" the name has 83 characters, of which the summary shows 73.
  std::string long_name(80, 'L');
  // A counter takes three bytes: the first is 1, the second has only its middle byte set and must
  // still count as executed, and the third is left at zero.
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1, 0, 9, 0});  // 2 of 3
  run_program("/app/bin/ABCDEFGHI.so", MODE_BIT_MAP, 8, {0xFF}, 2);      // all of 8
  run_program("/app/bin/ABCDEFGHIJ.so", MODE_CELLS, 0);                  // 0 items
  run_program("/a/" + long_name + ".so", MODE_COUNTS, 1);                // 0 of 1
  // Drops what was written before the end of the run, so that the comparison sees the summary
  // alone.
  clear_console();
  exit_entry();

  // The closing total adds the items of the four programs: 1 + 0 + 8 + 3 = 12.
  std::vector<std::string> expected = concat(
      heading_lines("res.qbr", 1, false),
      {
          (long_name + ".so").substr(0, 73),
          columns({{14, "    1"}, {20, "    1"}, {26, "    0"}, {32, "    1"}, {39, "  0.0%"}}),
          "ABCDEFGHIJ.so",
          columns({{14, "    1"}, {20, "    0"}, {26, "    0"}, {32, "    0"}, {39, "  0.0%"}}),
          columns({{1, "ABCDEFGHI.so"},
                   {14, "    2"},
                   {20, "    8"},
                   {26, "    8"},
                   {32, "    0"},
                   {39, "100.0%"}}),
          columns({{1, "PROGA.so"},
                   {14, "    1"},
                   {20, "    3"},
                   {26, "    2"},
                   {32, "    1"},
                   {39, " 66.6%"}}),
          columns({{1, "All programs"}, {20, "   12"}}),
      });
  EXPECT_THAT(console, ElementsAreArray(expected));
}

// The stored file holds one run, so this is run 2. Program A was stored with its first item
// executed and 4 calls; this run executes the second item, so the merged record has 2 of 3 and 5
// calls. The other program does not run and keeps its stored figures. The closing line adds both
// records: 3 + 16 = 19 items, 2 + 3 = 5 executed.
TEST_F(SummaryTest, AccumulatedRunShowsCumulativeColumnsAndStoredEntriesOfIdlePrograms) {
  // The file name is left to its default, which is the program run below, so that the run finds
  // this entry to merge with.
  ByteVector proga = entry_bytes({.mode = MODE_COUNTS,
                                  .item_count = 3,
                                  .items_executed = 1,
                                  .call_count = 4,
                                  .data = {0, 0, 5, 0, 0, 0, 0, 0, 0}});
  // 0x07 sets three bits, matching the stored count of 3. The map for 16 items takes four bytes,
  // and entry_bytes reports any other data size.
  ByteVector other = entry_bytes({.file_name = "/app/bin/OTHER.so",
                                  .mode = MODE_BIT_MAP,
                                  .item_count = 16,
                                  .items_executed = 3,
                                  .call_count = 7,
                                  .data = {0x07, 0, 0, 0}});
  // Must be in place before the run ends, or there would be nothing to accumulate onto.
  write_file("res.qbr", as_string(results_bytes(1, {proga, other})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 1});
  clear_console();
  exit_entry();

  // The program that ran comes first, and the stored entry of the idle one follows.
  std::vector<std::string> expected =
      concat(heading_lines("res.qbr", 2, true),
             {
                 columns({{1, "PROGA.so"},
                          {14, "    1"},
                          {20, "    3"},
                          {26, "    1"},
                          {32, "    2"},
                          {39, " 33.3%"},
                          {49, "    5"},
                          {55, "    2"},
                          {61, "    1"},
                          {68, " 66.6%"}}),
                 columns({{1, "OTHER.so"},
                          {20, "   16"},
                          {49, "    7"},
                          {55, "    3"},
                          {61, "   13"},
                          {68, " 18.7%"}}),
                 columns({{1, "All programs"}, {20, "   19"}, {55, "    5"}, {68, " 26.3%"}}),
             });
  EXPECT_THAT(console, ElementsAreArray(expected));
}

TEST_F(SummaryTest, ExecutedBeyondItemCountShowsNegativeLeftAndOverflowedPercent) {
  // Bits recorded beyond the item count are counted (spare bits of the bit map): a
  // program of 0 items with 11 bits set has done 11, -11 left, and 1100 percent.
  configure({"RESULT res.qbr"});
  // 0xFF has eight bits set and 0x07 three, which makes the 11.
  run_program("/app/bin/PROGA.so", MODE_BIT_MAP, 0, {0xFF, 0x07});
  clear_console();
  exit_entry();
  // Index 6 is the first program line, right after the six heading lines.
  ASSERT_GE(console.size(), 7u);
  EXPECT_EQ(console[6], columns({{1, "PROGA.so"},
                                 {14, "    1"},
                                 {20, "    0"},
                                 {26, "   11"},
                                 {32, "  -11"},
                                 {39, "*****%"}}));
}

struct OutputCase {
  const char* what;
  // Settings added after the RESULT line; an empty list tests the defaults.
  std::vector<std::string> lines;
  bool on_console;
  // Also tells whether the log file may exist at all after the run.
  bool in_log;
};

class SummaryOutputTest : public SummaryTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(SummaryOutputTest, LinesGoWhereTheSettingsSay) {
  const OutputCase& c = GetParam();
  std::vector<std::string> lines = {"RESULT res.qbr"};
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  configure(lines);
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1});
  clear_console();
  exit_entry();

  std::vector<std::string> expected =
      concat(heading_lines("res.qbr", 1, false), {columns({{1, "PROGA.so"},
                                                           {14, "    1"},
                                                           {20, "    3"},
                                                           {26, "    1"},
                                                           {32, "    2"},
                                                           {39, " 33.3%"}}),
                                                  columns({{1, "All programs"}, {20, "    3"}})});
  if (c.on_console) {
    EXPECT_THAT(console, ElementsAreArray(expected)) << c.what;
  } else {
    // With the echo off, the end of the run must not write a single line to the console.
    EXPECT_TRUE(console.empty()) << c.what;
  }
  // Without a log in use the file must not even be created empty.
  EXPECT_EQ(file_exists("run.log"), c.in_log) << c.what;
  if (c.in_log) {
    // The log must hold the summary and nothing else, in the same trimmed form as the console.
    EXPECT_THAT(read_lines("run.log"), ElementsAreArray(expected)) << c.what;
  }
  // The results file is written whatever the summary does.
  EXPECT_EQ(walk_entries(read_bytes("res.qbr")).size(), 1u) << c.what;
}

// ECHOLOG and LOGNAME act independently, so the four cases cover their combinations: naming a log
// does not silence the console, and silencing the console does not start a log.
INSTANTIATE_TEST_SUITE_P(
    Settings, SummaryOutputTest,
    ::testing::Values(OutputCase{"console only (defaults)", {}, true, false},
                      OutputCase{"log file only", {"ECHOLOG OFF", "LOGNAME run.log"}, false, true},
                      OutputCase{"console and log file", {"LOGNAME run.log"}, true, true},
                      OutputCase{"neither", {"ECHOLOG OFF"}, false, false}));

// A failed open must not cost the summary: the console still gets it whole, and the log setting is
// cleared in the collector's state.
TEST_F(SummaryTest, LogFileThatCannotBeOpenedLeavesTheConsoleAndTurnsLoggingOff) {
  std::filesystem::create_directory(path("run.log"));  // a directory cannot be appended to
  configure({"RESULT res.qbr", "LOGNAME run.log"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  clear_console();
  exit_entry();
  // Six heading lines, one program line and the closing line; a message about the failed open
  // would make it more.
  ASSERT_EQ(console.size(), 8u);
  EXPECT_EQ(console[0], std::string(80, '='));
  EXPECT_EQ(console[7], columns({{1, "All programs"}, {20, "    3"}}));
  EXPECT_EQ(state().config[config::CFG_LOG_FILE], 0);
  EXPECT_TRUE(std::filesystem::is_directory(path("run.log")));
}

TEST_F(SummaryTest, DebugWritesStopRunBeforeTheHeading) {
  configure({"RESULT res.qbr", "DEBUG ON", "LOGNAME run.log"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  clear_console();
  exit_entry();
  ASSERT_GE(console.size(), 2u);
  // The console was cleared just before the end of the run, so this has to be its very first line.
  EXPECT_EQ(console[0], "STOP RUN");
  EXPECT_EQ(console[1], std::string(80, '='));
  std::vector<std::string> log = read_lines("run.log");
  // Searched for and not expected at the front, since the log is not cleared and may hold earlier
  // lines.
  auto stop = std::find(log.begin(), log.end(), "STOP RUN");
  ASSERT_NE(stop, log.end());
  // Guards the dereference below in case STOP RUN is the last line of the log.
  ASSERT_NE(stop + 1, log.end());
  EXPECT_EQ(*(stop + 1), std::string(80, '='));
  // The closing line also ends the log, so with debugging on nothing is logged after the summary.
  EXPECT_EQ(log.back(), columns({{1, "All programs"}, {20, "    3"}}));
}

}  // namespace
}  // namespace qb::collector::testing

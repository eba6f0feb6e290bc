// The run summary: edit forms of its number fields, the heading with and without the
// cumulative columns, program lines for short, 12-, 13- and over-73-character names, the
// closing line, and where the lines go (console, log file, both, neither).
#include "collector/summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "collector/entries.h"
#include "collector/state.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::ElementsAreArray;

struct CountCase {
  int64_t value;
  size_t width;
  const char* shown;
};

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

TEST(SummaryEditForms, PercentOneDecimalCutTowardsZero) {
  const std::pair<uint64_t, const char*> cases[] = {
      {10000, "100.0"}, {6666, " 66.6"}, {6667, " 66.6"},  {0, "  0.0"},      {9, "  0.0"},
      {10, "  0.1"},    {1875, " 18.7"}, {99999, "999.9"}, {100000, "*****"},
  };
  for (const auto& [hundredths, shown] : cases) {
    EXPECT_EQ(edit_percent(hundredths), shown) << hundredths;
  }
}

class SummaryTest : public CollectorTest {
 protected:
  // Enters a program; its buffer then gets the bytes given (from offset 0).
  Block run_program(std::string_view file_name, uint8_t mode, uint32_t items,
                    const ByteVector& recorded = {}, int entries = 1) {
    Block block = make_block(mode, items);
    for (int i = 0; i < entries; ++i) enter_as(file_name, block);
    std::copy(recorded.begin(), recorded.end(), block.buffer());
    return block;
  }
  static std::vector<std::string> concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(SummaryTest, FirstRunShowsThisRunOnlyWithShortTwelveThirteenAndLongNames) {
  configure({"RESULT res.qbr"});
  std::string long_name(80, 'L');
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1, 0, 9, 0});  // 2 of 3
  run_program("/app/bin/ABCDEFGHI.so", MODE_BIT_MAP, 8, {0xFF}, 2);      // all of 8
  run_program("/app/bin/ABCDEFGHIJ.so", MODE_CELLS, 0);                  // 0 items
  run_program("/a/" + long_name + ".so", MODE_COUNTS, 1);                // 0 of 1
  clear_console();
  exit_entry();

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

TEST_F(SummaryTest, AccumulatedRunShowsCumulativeColumnsAndStoredEntriesOfIdlePrograms) {
  ByteVector proga = entry_bytes({.mode = MODE_COUNTS,
                                  .item_count = 3,
                                  .items_executed = 1,
                                  .call_count = 4,
                                  .data = {0, 0, 5, 0, 0, 0, 0, 0, 0}});
  ByteVector other = entry_bytes({.file_name = "/app/bin/OTHER.so",
                                  .mode = MODE_BIT_MAP,
                                  .item_count = 16,
                                  .items_executed = 3,
                                  .call_count = 7,
                                  .data = {0x07, 0, 0, 0}});
  write_file("res.qbr", as_string(results_bytes(1, {proga, other})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 1});
  clear_console();
  exit_entry();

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
  run_program("/app/bin/PROGA.so", MODE_BIT_MAP, 0, {0xFF, 0x07});
  clear_console();
  exit_entry();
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
  std::vector<std::string> lines;
  bool on_console;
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
    EXPECT_TRUE(console.empty()) << c.what;
  }
  EXPECT_EQ(file_exists("run.log"), c.in_log) << c.what;
  if (c.in_log) {
    EXPECT_THAT(read_lines("run.log"), ElementsAreArray(expected)) << c.what;
  }
  // The results file is written whatever the summary does.
  EXPECT_EQ(walk_entries(read_bytes("res.qbr")).size(), 1u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SummaryOutputTest,
    ::testing::Values(OutputCase{"console only (defaults)", {}, true, false},
                      OutputCase{"log file only", {"ECHOLOG OFF", "LOGNAME run.log"}, false, true},
                      OutputCase{"console and log file", {"LOGNAME run.log"}, true, true},
                      OutputCase{"neither", {"ECHOLOG OFF"}, false, false}));

TEST_F(SummaryTest, LogFileThatCannotBeOpenedLeavesTheConsoleAndTurnsLoggingOff) {
  std::filesystem::create_directory(path("run.log"));  // a directory cannot be appended to
  configure({"RESULT res.qbr", "LOGNAME run.log"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  clear_console();
  exit_entry();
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
  EXPECT_EQ(console[0], "STOP RUN");
  EXPECT_EQ(console[1], std::string(80, '='));
  std::vector<std::string> log = read_lines("run.log");
  auto stop = std::find(log.begin(), log.end(), "STOP RUN");
  ASSERT_NE(stop, log.end());
  ASSERT_NE(stop + 1, log.end());
  EXPECT_EQ(*(stop + 1), std::string(80, '='));
  EXPECT_EQ(log.back(), columns({{1, "All programs"}, {20, "    3"}}));
}

}  // namespace
}  // namespace qb::collector::testing

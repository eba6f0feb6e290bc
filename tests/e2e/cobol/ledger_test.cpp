// The sample ledger application as the demo runs it: three days recorded into one
// accumulated results file with the example ini file.
#include <gtest/gtest.h>

#include <map>

#include "e2e_fixture.h"
#include "e2e_model.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using LedgerTest = CobolTest;

uint32_t be(const std::vector<uint8_t>& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | b[at + i];
  return v;
}

// Program name -> (blocks, calls) of each entry of a results file.
std::map<std::string, std::pair<uint32_t, uint32_t>> entries_of(const std::vector<uint8_t>& f) {
  std::map<std::string, std::pair<uint32_t, uint32_t>> entries;
  for (size_t at = 22; at + 315 <= be(f, 14, 4); at += be(f, at + 4, 4)) {
    std::string name(f.begin() + static_cast<std::ptrdiff_t>(at + 50 + be(f, at + 26, 2) - 1),
                     f.begin() + static_cast<std::ptrdiff_t>(at + 50 + be(f, at + 26, 2) - 1 +
                                                             be(f, at + 28, 2)));
    uint32_t calls = f[at + 20] | f[at + 21] << 8 | f[at + 22] << 16 | uint32_t{f[at + 23]} << 24;
    entries[name] = {be(f, at + 12, 4), calls};
  }
  return entries;
}

TEST_F(LedgerTest, ThreeDaysAccumulateIntoOneResultsFile) {
  box().add_ledger();
  std::string ini = source_dir() + "/examples/quilbrane.ini";
  const int expected_status[] = {0, 4, 4};
  std::vector<std::vector<std::string>> summaries;
  for (int day = 1; day <= 3; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    Launch l;
    l.program = box().bin() + "/ledger";
    l.arguments = {source_dir() + "/examples/ledger/data/day" + std::to_string(day) + ".txt"};
    l.cwd = box().dir();
    l.environment = {{"COB_LIBRARY_PATH", box().bin()}, {"QUILBRANE", ini}};
    Finished f = run(l);
    EXPECT_EQ(f.exit_status, expected_status[day - 1]) << f.out << f.err;
    summaries.push_back(summary_block(f.out_lines()));
    ASSERT_GE(summaries.back().size(), 12u) << f.out;  // heading, 5 programs, closing line
    EXPECT_EQ(summaries.back()[1].substr(0, 18), "results/ledger.qbr");
    EXPECT_EQ(std::stoi(summaries.back()[1].substr(55, 4)), day);
    // Every program line names its blocks; all together they have 55.
    EXPECT_EQ(summaries.back().back().substr(0, 24), "All programs          55");
  }
  // The cumulative executed blocks of the closing line grow from the second run on.
  int second = std::stoi(summaries[1].back().substr(54, 5));
  int third = std::stoi(summaries[2].back().substr(54, 5));
  EXPECT_GT(third, second);

  std::vector<uint8_t> file = read_bytes(box().path("results/ledger.qbr"));
  ASSERT_GE(file.size(), 22u);
  EXPECT_EQ(be(file, 18, 2), 3u);
  std::map<std::string, std::pair<uint32_t, uint32_t>> expected = {{"ledger", {12, 3}},
                                                                   {"LGCHECK.so", {14, 23}},
                                                                   {"LGPOST.so", {16, 19}},
                                                                   {"LGAUDIT.so", {7, 16}},
                                                                   {"LGREPORT.so", {6, 3}}};
  EXPECT_EQ(entries_of(file), expected);
  // The log file holds the three summaries.
  EXPECT_EQ(split_lines(read_text(box().path("results/ledger.log"))).size(),
            summaries[0].size() + summaries[1].size() + summaries[2].size());
  // trace.out holds the last run's audit trail: day 3 posts four deposits, three of them
  // large (event 1, each large one followed by event 100).
  EXPECT_EQ(read_bytes(box().path("trace.out")),
            trace_stream(box().bin() + "/LGAUDIT.so", {1, 100, 1, 100, 1, 100, 1}));
}

}  // namespace
}  // namespace qb::e2e

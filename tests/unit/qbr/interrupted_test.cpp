// qbr on a results file whose last run was interrupted: the file is reported as
// interrupted and read as the next run restores it, whatever torn bytes it holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "collector/results_header.h"
#include "collector/results_journal.h"
#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using ::testing::HasSubstr;

class InterruptedFileTest : public QbrTest {};

TEST_F(InterruptedFileTest, TornFileIsReadAsRestoredAndReportedAsInterrupted) {
  configure({"RESULT all.qbr ACCUMULATE"});
  run_programs({{"/app/bin/PROGA.so", collector::MODE_COUNTS, 3, {{1, 5}}}});
  QbrOutcome sound = qbr({"summary", "all.qbr"});
  ASSERT_EQ(sound.status, 0) << sound.err;
  std::vector<uint8_t> before = read_bytes("all.qbr");

  // What a run killed during its writes leaves: a journal of the old header, and a file
  // whose header and tail are already another run's.
  std::vector<uint8_t> journal =
      collector::build_journal(before, std::vector<collector::FileRange>{{0, 22}});
  std::vector<uint8_t> torn = before;
  store_be32(torn, collector::RH_END_OFFSET, static_cast<uint32_t>(torn.size() + 400));
  store_be16(torn, collector::RH_RUN_COUNT, 2);
  torn.resize(torn.size() + 200, 0x77);
  write_file("all.qbr", std::string(torn.begin(), torn.end()));
  write_file("all.qbr-journal", std::string(journal.begin(), journal.end()));

  QbrOutcome o = qbr({"summary", "all.qbr"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, sound.out);
  EXPECT_THAT(o.err, HasSubstr("all.qbr: the run that last wrote it was interrupted"));
  // Reading changes neither file.
  EXPECT_EQ(read_bytes("all.qbr"), torn);
  EXPECT_TRUE(file_exists("all.qbr-journal"));

  // The next run restores the file and records itself on the runs before the torn one.
  run_programs({{"/app/bin/PROGA.so", collector::MODE_COUNTS, 3, {{1, 1}}}});
  EXPECT_FALSE(file_exists("all.qbr-journal"));
  QbrOutcome after = qbr({"summary", "all.qbr"});
  EXPECT_EQ(after.err, "");
  EXPECT_THAT(after.out, HasSubstr("Run:   2"));
}

}  // namespace
}  // namespace qb::qbr::testing

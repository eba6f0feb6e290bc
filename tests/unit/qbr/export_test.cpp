// qbr export on files written by real runs: one JSON object or CSV row per program with
// every stored figure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_COUNTS;

// Fixture that starts each test with one.qbr, the record of a single run of two programs, one
// counting executions and one keeping only a bit per block. The tests pass arguments to qbr() and
// check the status, error text and output it returns.
class ExportTest : public QbrTest {
 protected:
  void SetUp() override {
    QbrTest::SetUp();
    configure({"RESULT one.qbr"});
    // Each entry gives path, mode, number of items, pairs of item and count, and calls. PROGA's
    // pairs {1, 5} and {3, 1} come out as blocks [5, 0, 1] with item 2 never executed; PROGB gives
    // no calls and is expected to show 1.
    run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}, {3, 1}}, 2},
                  {"/app/bin/PROGB.so", MODE_BIT_MAP, 10, {{2, 1}}}});
  }
};

TEST_F(ExportTest, JsonRecordPerProgram) {
  QbrOutcome o = qbr({"export", "--format", "json", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Item lists as arrays of integers, each block's value (bit or count), the run's date and
  // time in ISO 8601 beside the stored fields, and the schema version.
  nlohmann::json expected = nlohmann::json::parse(R"({
    "schema_version": 3, "inputs": ["one.qbr"], "merged": false, "latest_only": false,
    "programs": [
    {"results_file": "one.qbr", "run_count": 1, "run_date": "261222", "run_time": "15304567",
     "run_datetime": "2026-12-22T15:30:45.67",
     "program": "PROGB.so", "file_name": "/app/bin/PROGB.so", "mode": 1,
     "counting_mode": "bit map", "results_mode": "bit map", "items": 10, "executed": 1, "left": 9, "calls": 1,
     "coverage": 10.0, "timestamp": "20261222101500", "buffer_size": 3, "entry_offset": 22,
     "never_executed": [1, 3, 4, 5, 6, 7, 8, 9, 10],
     "blocks": [0, 1, 0, 0, 0, 0, 0, 0, 0, 0]},
    {"results_file": "one.qbr", "run_count": 1, "run_date": "261222", "run_time": "15304567",
     "run_datetime": "2026-12-22T15:30:45.67",
     "program": "PROGA.so", "file_name": "/app/bin/PROGA.so", "mode": 2,
     "counting_mode": "counts", "results_mode": "counts", "items": 3, "executed": 2, "left": 1, "calls": 2,
     "coverage": 66.66, "timestamp": "20261222101500", "buffer_size": 9, "entry_offset": 340,
     "never_executed": [2], "blocks": [5, 0, 1]}
  ]})");
  // Comparing parsed values ignores key order and spacing, but array order counts: PROGB must
  // precede PROGA although it ran second. Coverage is cut, not rounded: 2 of 3 gives 66.66.
  EXPECT_EQ(nlohmann::json::parse(o.out), expected) << o.out;
  // JSON is the default format.
  EXPECT_EQ(qbr({"export", "one.qbr"}).out, o.out);
}

TEST_F(ExportTest, CsvWithHeadingAndQuotedRanges) {
  QbrOutcome o = qbr({"export", "--format", "csv", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  // An exact text match, so column order and the form 10.0 are fixed here. Unexecuted items 1 and
  // 3 to 10 collapse to "1, 3-10", quoted because of its comma, while PROGA's lone 2 stays bare.
  EXPECT_EQ(o.out,
            "results_file,run_count,run_date,run_time,program,file_name,mode,counting_mode,"
            "items,executed,left,calls,coverage,timestamp,buffer_size,entry_offset,"
            "never_executed,results_mode\n"
            "one.qbr,1,261222,15304567,PROGB.so,/app/bin/PROGB.so,1,bit map,10,1,9,1,10.0,"
            "20261222101500,3,22,\"1, 3-10\",bit map\n"
            "one.qbr,1,261222,15304567,PROGA.so,/app/bin/PROGA.so,2,counts,3,2,1,2,66.66,"
            "20261222101500,9,340,2,counts\n");
}

TEST_F(ExportTest, SeveralFilesPerFileInTheOrderGiven) {
  // Sends the next run to two.qbr, so one.qbr keeps only the run from SetUp.
  configure({"RESULT two.qbr"});
  run_programs({{"/app/bin/PROGZ.so", MODE_COUNTS, 1, {{1, 1}}}});
  QbrOutcome o = qbr({"export", "--per-file", "two.qbr", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  nlohmann::json records = nlohmann::json::parse(o.out)["programs"];
  // One record from two.qbr, then two from one.qbr, where PROGA comes last.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["results_file"], "two.qbr");
  EXPECT_EQ(records[0]["program"], "PROGZ.so");
  EXPECT_EQ(records[0]["coverage"], 100.0);
  EXPECT_EQ(records[2]["results_file"], "one.qbr");
  EXPECT_EQ(records[2]["program"], "PROGA.so");
}

TEST_F(ExportTest, FieldsThatNeedQuotingInCsvAndEscapingInJson) {
  configure({"RESULT odd.qbr"});
  run_programs({{"/app/a,\"b\"/P.so", MODE_COUNTS, 1, {}}});
  QbrOutcome csv = qbr({"export", "--format", "csv", "odd.qbr"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The commas around the pattern show that the whole path is one quoted field with its inner
  // quotes doubled.
  EXPECT_NE(csv.out.find(",\"/app/a,\"\"b\"\"/P.so\","), std::string::npos) << csv.out;
  QbrOutcome json = qbr({"export", "odd.qbr"});
  // Parsing undoes the escaping, so the plain path must come back.
  EXPECT_EQ(nlohmann::json::parse(json.out)["programs"][0]["file_name"], "/app/a,\"b\"/P.so");
}

}  // namespace
}  // namespace qb::qbr::testing

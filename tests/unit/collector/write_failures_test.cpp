// A trace file or log that cannot be written: the console names the file and the
// system's reason at once, the run's coverage still goes to the results file, and the
// run then ends with fatal error 17/00009 instead of reading as a success.
#include "collector/write_failures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/trace.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct FailingFileCase {
  const char* what;
  const char* file;             // the file whose operation fails
  rt::FileOperation operation;  // the operation that fails, every time
  rt::Status status;
  const char* reason;
  bool trace;  // the run traces, so that trace.out is written
  int skip;    // operations of the kind that go through first (the create's first byte)
};

class WriteFailureOfTraceOrLogTest : public CollectorTest,
                                     public ::testing::WithParamInterface<FailingFileCase> {};

TEST_P(WriteFailureOfTraceOrLogTest, IsSaidAndTheRunEndsWithItsErrorCodeAfterRecording) {
  const FailingFileCase& c = GetParam();
  configure({"RESULT res.qbr ACCUMULATE", "LOGNAME run.log"});
  ChildOutcome outcome = run_in_child([&] {
    rt::services().file_fault = [&c, seen = 0](rt::FileOperation op,
                                               std::string_view name) mutable {
      if (op != c.operation || name != c.file) return rt::OK;
      return ++seen > c.skip ? c.status : rt::OK;
    };
    Block block = make_block(c.trace ? MODE_TRACE : MODE_COUNTS, 3);
    enter_as("/app/bin/PROGA.so", block);
    if (c.trace) {
      uint16_t value = 7;
      trace_value(block.data(), reinterpret_cast<uint8_t*>(&value));
    }
    exit_entry();
  });
  EXPECT_TRUE(outcome.exited) << c.what;
  EXPECT_EQ(outcome.exit_status, 9) << c.what;
  std::string said = std::string("QUILBRANE: Cannot write ") + c.file + ": " + c.reason;
  EXPECT_THAT(outcome.console, Contains(said)) << c.what;
  EXPECT_THAT(outcome.console, Contains(std::string(test_message(1, 17)))) << c.what;
  EXPECT_THAT(outcome.console, Contains(HasSubstr(std::string(c.file) + ": " + c.reason)));
  // Said once, however many writes failed.
  EXPECT_EQ(std::count(outcome.console.begin(), outcome.console.end(), said), 1) << c.what;
  // The coverage of the run is in the results file all the same.
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(run_count(file), 1) << c.what;
  EXPECT_EQ(walk_entries(file).size(), 1u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WriteFailureOfTraceOrLogTest,
    ::testing::Values(FailingFileCase{"trace file full", "trace.out", rt::FileOperation::write,
                                      rt::DISK_FULL, "No space left on device", true, 1},
                      FailingFileCase{"trace file not closed", "trace.out",
                                      rt::FileOperation::close, rt::IO_ERROR, "Input/output error",
                                      true, 0},
                      FailingFileCase{"log not written", "run.log", rt::FileOperation::write,
                                      rt::IO_ERROR, "Input/output error", false, 0},
                      FailingFileCase{"log not closed", "run.log", rt::FileOperation::close,
                                      rt::IO_ERROR, "Input/output error", false, 0}),
    [](const auto& info) { return case_name(info.param.what); });

TEST(WriteFailures, ClosedLogStatusesAreNoFailures) {
  EXPECT_FALSE(line_file_failed(rt::OK));
  EXPECT_FALSE(line_file_failed(('4' << 8) | '8'));  // write while closed
  EXPECT_FALSE(line_file_failed(('4' << 8) | '2'));  // close while closed
  EXPECT_TRUE(line_file_failed(('3' << 8) | '4'));
  EXPECT_TRUE(line_file_failed(('3' << 8) | '0'));
}

TEST_F(CollectorTest, RunWithoutFailedWritesEndsNormally) {
  configure({"RESULT res.qbr ACCUMULATE", "LOGNAME run.log"});
  ChildOutcome outcome = run_in_child([&] {
    Block block = make_block(MODE_TRACE, 3);
    enter_as("/app/bin/PROGA.so", block);
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_THAT(outcome.console, Not(Contains(HasSubstr("Cannot write"))));
}

}  // namespace
}  // namespace qb::collector::testing

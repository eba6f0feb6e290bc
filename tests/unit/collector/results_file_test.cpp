// The results file byte for byte: a first run, accumulation over three runs in every
// mode, replacement with ACCUMULATE off, waiting for a file in use, and the fatal error
// when the file can be neither opened nor created.
#include "collector/results_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/state.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class ResultsFileTest : public CollectorTest {
 protected:
  // Makes the first `times` operations of the kind on "res.qbr" fail with the status
  // (every one of them when times is negative).
  static void fail_results_file(rt::FileOperation failing, rt::Status status, int times = -1) {
    rt::services().file_fault = [failing, status, times](rt::FileOperation op,
                                                         std::string_view name) mutable {
      if (op != failing || name != "res.qbr" || times == 0) return rt::OK;
      if (times > 0) --times;
      return status;
    };
  }
  // Pauses return at once, and the console shows "slept N" once N ms in all were asked for
  // and the waiting bound is reached.
  static void report_when_bound_reached() {
    rt::services().sleep = [slept = uint32_t{0}](uint32_t ms) mutable {
      slept += ms;
      if (slept >= OPEN_WAIT_BOUND_MS) rt::display("slept " + std::to_string(slept));
    };
  }
  // The expected entry of a program of this run: its record's link as the writer's.
  static ByteVector expected_entry(const Block& block, EntryFields fields) {
    fields.next = load_native32(block.record(), PR_NEXT);
    return entry_bytes(fields);
  }
};

TEST_F(ResultsFileTest, FirstRunWritesHeaderAndEntriesNewestFirstByteForByte) {
  configure({"RESULT res.qbr"});
  Block a = run_program("/app/bin/PROGA.so", MODE_BIT_MAP, 17, {0x01, 0x80, 0x00, 0x00}, 3);
  Block b = run_program("/app/bin/PROGB.so", MODE_COUNTS, 2, {0x00, 0x01, 0x02, 0, 0, 0});

  // The links are read from the records before the end of run releases them.
  ByteVector entry_b = expected_entry(b, {.file_name = "/app/bin/PROGB.so",
                                          .mode = MODE_COUNTS,
                                          .item_count = 2,
                                          .items_executed = 1,
                                          .call_count = 1,
                                          .data = {0x00, 0x01, 0x02, 0, 0, 0}});
  ByteVector entry_a = expected_entry(a, {.file_name = "/app/bin/PROGA.so",
                                          .mode = MODE_BIT_MAP,
                                          .item_count = 17,
                                          .items_executed = 2,
                                          .call_count = 3,
                                          .data = {0x01, 0x80, 0x00, 0x00}});
  exit_entry();
  ByteVector expected = results_bytes(1, {entry_b, entry_a}, "261222", "15304567");
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(file, expected);
  // Spot checks of the encoding itself, independent of the builders above.
  ASSERT_EQ(file.size(), 22u + 321 + 319);
  EXPECT_THAT(ByteVector(file.begin() + 14, file.begin() + 22),
              ElementsAre(0x00, 0x00, 0x02, 0x96, 0x00, 0x01, 0x00, 0x02));
  size_t a_at = 22 + 321;
  EXPECT_THAT(ByteVector(file.begin() + a_at + 4, file.begin() + a_at + 26),
              ElementsAre(0, 0, 0x01, 0x3F, 0, 0, 0, 4, 0, 0, 0, 17, 0, 0, 0, 2,  // sizes, counts
                          3, 0, 0, 0,                                             // calls, LE
                          0, MODE_BIT_MAP));
}

TEST_F(ResultsFileTest, AccumulateOffReplacesTheFile) {
  EntryFields old;
  old.file_name = "/x/OLD.so";
  write_file("res.qbr", as_string(results_bytes(5, {entry_bytes(old)})));
  configure({"RESULT res.qbr"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  exit_entry();
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(run_count(file), 1);
  std::vector<StoredEntry> entries = walk_entries(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].program(), "PROGA.so");
}

// Three runs with ACCUMULATE on, one program per counting mode.
TEST_F(ResultsFileTest, AccumulatesThreeRunsByMode) {
  configure({"RESULT res.qbr ACCUMULATE"});
  struct Program {
    const char* file_name;
    uint8_t mode;
    ByteVector runs[3];
    ByteVector accumulated;
    uint32_t executed;
  };
  const Program programs[] = {
      {"/app/bin/CELLS.so",
       MODE_CELLS,
       {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 7}},
       {0, 0, 0, 0, 0, 0, 0, 0, 7},
       1},
      {"/app/bin/BITS.so", MODE_BIT_MAP, {{0x01, 0}, {0x02, 0}, {0x01, 0}}, {0x03, 0}, 2},
      {"/app/bin/COUNTS.so",
       MODE_COUNTS,
       {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0, 1, 0}, {0, 0, 3, 0, 0, 0, 0, 0, 0}},
       {0, 0, 6, 0, 0, 0, 0, 1, 0},
       2},
      {"/app/bin/TRACE.so",
       MODE_TRACE,
       {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0},
       0},
  };
  for (int run = 0; run < 3; ++run) {
    for (const Program& p : programs) {
      run_program(p.file_name, p.mode, 3, p.runs[run], run == 1 ? 2 : 1);
    }
    exit_entry();
    EXPECT_EQ(run_count(read_bytes("res.qbr")), run + 1);
  }

  ByteVector file = read_bytes("res.qbr");
  std::vector<StoredEntry> entries = walk_entries(file);
  ASSERT_EQ(entries.size(), 4u);
  // Entries keep the order of their first append: newest registration of run 1 first.
  for (size_t i = 0; i < 4; ++i) {
    const Program& p = programs[3 - i];
    ByteVector expected = entry_bytes({.file_name = p.file_name,
                                       .mode = p.mode,
                                       .item_count = 3,
                                       .items_executed = p.executed,
                                       .call_count = 4,
                                       .data = p.accumulated});
    ByteVector actual = entries[i].bytes;
    std::fill_n(actual.begin(), 4, 0);  // the writer's link
    EXPECT_EQ(actual, expected) << p.file_name;
  }
  EXPECT_EQ(end_offset(file), file.size());
  EXPECT_EQ(load_text(ConstBytes(file), RH_RUN_DATE), "261222");
}

TEST_F(ResultsFileTest, AbsentFileIsCreatedAndCountsItsFirstRun) {
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  clear_console();
  exit_entry();
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(run_count(file), 1);
  EXPECT_EQ(walk_entries(file).size(), 1u);
  EXPECT_EQ(state().config[config::RESULTS_FILE_OPEN], 1);
  // A file that was just made counts as new, not as damaged.
  for (const std::string& line : console) EXPECT_EQ(line.find("QUILBRANE:"), std::string::npos);
}

TEST_F(ResultsFileTest, FileInUseIsTriedAgainAfterShortPausesUntilItIsFree) {
  write_file("res.qbr", as_string(results_bytes(1, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  fail_results_file(rt::FileOperation::open, rt::FILE_IN_USE, 37);
  exit_entry();
  EXPECT_EQ(pauses, std::vector<uint32_t>(37, OPEN_RETRY_PAUSE_MS));
  EXPECT_EQ(run_count(read_bytes("res.qbr")), 2);
}

TEST_F(ResultsFileTest, OpenFailingThroughoutTheBoundIsFatalErrorSix) {
  write_file("res.qbr", as_string(results_bytes(1, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  ChildOutcome outcome = run_in_child([this] {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
    report_when_bound_reached();
    fail_results_file(rt::FileOperation::open, rt::FILE_IN_USE);
    exit_entry();
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 6);
  EXPECT_THAT(outcome.console, Contains("slept 10000"));
  EXPECT_THAT(outcome.console, Contains("res.qbr")) << "the RESULT value as detail line";
  EXPECT_THAT(outcome.console, ::testing::Not(Contains("slept 10010")));
  EXPECT_EQ(read_bytes("res.qbr"), results_bytes(1, {})) << "the file is left alone";
}

// An accumulated file whose header cannot be read is not taken for a new one: starting it
// anew would overwrite the runs it holds. It is waited out like a file in use.
TEST_F(ResultsFileTest, UnreadableHeaderIsWaitedOutAndNeverStartedAnew) {
  ByteVector stored = results_bytes(3, {});
  write_file("res.qbr", as_string(stored));
  configure({"RESULT res.qbr ACCUMULATE"});
  ChildOutcome outcome = run_in_child([this] {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
    report_when_bound_reached();
    fail_results_file(rt::FileOperation::read, rt::IO_ERROR);
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 6);
  EXPECT_THAT(outcome.console, Contains("slept 10000"));
  EXPECT_EQ(read_bytes("res.qbr"), stored) << "the stored runs are left as they were";
}

TEST_F(ResultsFileTest, HeaderReadFailingOnceIsTriedAgain) {
  write_file("res.qbr", as_string(results_bytes(3, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  // The first attempt's size query and header read fail.
  fail_results_file(rt::FileOperation::read, rt::IO_ERROR, 2);
  exit_entry();
  EXPECT_EQ(pauses, std::vector<uint32_t>(1, OPEN_RETRY_PAUSE_MS));
  EXPECT_EQ(run_count(read_bytes("res.qbr")), 4);
}

TEST_F(ResultsFileTest, CreateFailingWithAccumulateOffIsFatalAtOnce) {
  // DEBUG opens the log file at start of run, so the fatal error finds it open.
  configure({"RESULT res.qbr", "LOGNAME run.log", "DEBUG ON"});
  ChildOutcome outcome = run_in_child([this] {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
    rt::services().sleep = [](uint32_t) { rt::display("paused"); };
    rt::services().file_fault = [](rt::FileOperation op, std::string_view name) -> rt::Status {
      return op == rt::FileOperation::create && name == "res.qbr" ? rt::ACCESS_DENIED : rt::OK;
    };
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 6);
  EXPECT_THAT(outcome.console, Contains("res.qbr"));
  EXPECT_THAT(outcome.console, ::testing::Not(Contains("paused")));
  // No summary: the run ends before the heading.
  EXPECT_THAT(outcome.console, ::testing::Not(Contains(std::string(80, '='))));
  // The log holds the message and, last, message 19, which never reaches the console.
  std::string message_10(get_message(1, 10).view());
  std::string message_19(get_message(1, 19).view());
  ASSERT_NE(message_10, message_19);
  EXPECT_THAT(outcome.console, Contains(message_10));
  EXPECT_THAT(outcome.console, ::testing::Not(Contains(message_19)));
  std::vector<std::string> log = read_lines("run.log");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], message_10.substr(0, 80));
  EXPECT_EQ(log.back(), message_19.substr(0, 80));
}

// Only a file in use is waited for: errors that waiting cannot clear end the run at once,
// with the system's reason.
struct AtOnceCase {
  const char* what;
  const char* result;
  rt::FileOperation failing;  // injected on the results file; open alone: a real failure
  rt::Status status;
  const char* reason;
};

class OpenFailingAtOnceTest : public ResultsFileTest,
                              public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(OpenFailingAtOnceTest, EndsTheRunAtOnceWithTheReason) {
  const AtOnceCase& c = GetParam();
  configure({std::string("RESULT ") + c.result + " ACCUMULATE"});
  ChildOutcome outcome = run_in_child([&] {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
    rt::services().sleep = [](uint32_t) { rt::display("paused"); };
    if (c.status != rt::OK) {
      rt::services().file_fault = [&c](rt::FileOperation op, std::string_view name) {
        return op == c.failing && name == c.result ? c.status : rt::OK;
      };
    }
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 6) << c.what;
  EXPECT_THAT(outcome.console, ::testing::Not(Contains("paused"))) << c.what;
  EXPECT_THAT(outcome.console, Contains(std::string("QUILBRANE: ") + c.result + ": " + c.reason))
      << c.what;
  EXPECT_THAT(outcome.console, Contains(std::string(test_message(1, 10)))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OpenFailingAtOnceTest,
    ::testing::Values(AtOnceCase{"missing folder two levels deep", "no/such/res.qbr",
                                 rt::FileOperation::open, rt::OK, "No such file or directory"},
                      AtOnceCase{"permission refused", "res.qbr", rt::FileOperation::open,
                                 rt::ACCESS_DENIED, "Permission denied"},
                      AtOnceCase{"file cannot be made", "res.qbr", rt::FileOperation::create,
                                 rt::ACCESS_DENIED, "Permission denied"}),
    [](const auto& info) { return case_name(info.param.what); });

TEST_F(ResultsFileTest, RunCountStaysAtItsLimit) {
  write_file("res.qbr", as_string(results_bytes(RUN_COUNT_LIMIT, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  exit_entry();
  EXPECT_EQ(run_count(read_bytes("res.qbr")), RUN_COUNT_LIMIT);
}

TEST_F(ResultsFileTest, CountsAccumulateToTheThreeByteLimitAndStayThere) {
  ByteVector stored = entry_bytes({.mode = MODE_COUNTS,
                                   .item_count = 2,
                                   .items_executed = 2,
                                   .data = {0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF}});
  write_file("res.qbr", as_string(results_bytes(1, {stored})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 2, {0x00, 0x00, 0x05, 0x80, 0x00, 0x01});
  exit_entry();
  std::vector<StoredEntry> entries = walk_entries(read_bytes("res.qbr"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data(), (ByteVector{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qb::collector::testing

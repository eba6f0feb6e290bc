// Results files and summaries of real COBOL runs: a first run and accumulated runs byte for
// byte, numbered results names, CANCEL and the next CALL, and a change of directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_fixture.h"
#include "e2e_model.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using ResultsTest = CobolTest;

// Runs the launch once and checks the results file and the console summary against the
// model, given the programs the run enters.
void check_run(const Launch& launch, const std::vector<ProgramRun>& programs,
               const std::string& results_file, ResultsModel& model, bool timestamp = true) {
  Finished f = run(launch);
  ASSERT_EQ(f.exit_status, 3) << f.out << f.err;
  std::vector<SummaryRow> rows = model.end_run(programs, timestamp);

  std::vector<uint8_t> file = read_bytes(results_file);
  ASSERT_EQ(check_header_clock(file), "");
  std::string date(file.begin(), file.begin() + 6), time(file.begin() + 6, file.begin() + 14);
  EXPECT_EQ(compare_results(file, model.bytes(date, time)), "");
  EXPECT_EQ(summary_block(f.out_lines()),
            summary_lines(results_file, model.run_count(), date, time, rows))
      << f.out;
}

// Runs e2drive with the operations and checks what it leaves.
void run_and_check(const Sandbox& box, const std::string& ini, const std::string& operations,
                   const std::string& results_file, ResultsModel& model) {
  SCOPED_TRACE("operations " + operations);
  check_run(driver(box, operations, ini), simulate_driver(box.bin(), operations).programs,
            results_file, model);
}

// e2drive with the recompiled E2CNT found first.
Launch with_recompiled(const Sandbox& box, const std::string& operations, const std::string& ini,
                       std::vector<ProgramRun>* programs) {
  std::string bin2 = box.add_recompiled();
  Launch l = driver(box, operations, ini);
  l.environment["COB_LIBRARY_PATH"] = bin2 + ":" + box.bin();
  DriverRun expected = simulate_driver(box.bin(), operations);
  if (ProgramRun* p = expected.find("E2CNT.so")) {
    p->file_name = bin2 + "/E2CNT.so";
    p->stamp = "20260202000002";
  }
  *programs = expected.programs;
  return l;
}

TEST_F(ResultsTest, FirstRunThenTwoAccumulatedRunsAddUp) {
  std::string results = box().path("res/cov.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results + " ACCUMULATE"});
  ResultsModel model(/*accumulate=*/true);
  // Run 1 creates the file; run 2 merges counts, bits and calls into every entry and
  // appends the trace-mode program; run 3 leaves E2CNT and E2TRACE to their stored lines.
  for (const char* operations : {"a1a2b3", "a3b5t1", "b3"}) {
    run_and_check(box(), ini, operations, results, model);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  EXPECT_EQ(model.run_count(), 3);
}

TEST_F(ResultsTest, NumberedNamesGiveEachRunAFileOfItsOwn) {
  std::string ini = box().write_ini("qb.ini", {"RESULT " + box().path("num/run-??")});
  for (const char* name : {"run-01.qbr", "run-02.qbr"}) {
    ResultsModel model(/*accumulate=*/false);
    run_and_check(box(), ini, "a2b1", box().path(std::string("num/") + name), model);
  }
  EXPECT_EQ(list_dir(box().path("num")), (std::vector<std::string>{"run-01.qbr", "run-02.qbr"}));
}

TEST_F(ResultsTest, CancelledSubprogramCalledAgainKeepsOneEntryWithAllCalls) {
  std::string results = box().path("cancel.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results + " ACCUMULATE"});
  ResultsModel model(/*accumulate=*/true);
  // Entered, entered again, cancelled (its storage and control block start afresh) and
  // entered twice more: one entry with 4 calls and the counts of both loads.
  run_and_check(box(), ini, "a1a2c0a3a1", results, model);
  ASSERT_EQ(model.entries().size(), 2u);
  EXPECT_EQ(model.entries()[0].name(), "E2CNT.so");  // newest registration first
  EXPECT_EQ(model.entries()[0].calls, 4u);
}

TEST_F(ResultsTest, SubprogramFirstEnteredAfterChangeOfDirectoryKeepsItsModulePath) {
  std::filesystem::create_directory(box().path("sub"));
  std::string results = box().path("chdir.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results + " ACCUMULATE"});
  ResultsModel model(/*accumulate=*/true);
  // The model names every module by its absolute path in the sandbox's bin folder.
  run_and_check(box(), ini, "d0a1b4t1", results, model);
  EXPECT_EQ(model.entries().size(), 4u);
  // The change of directory took effect: the trace file went to the new directory.
  EXPECT_TRUE(exists(box().path("sub/trace.out")));
  EXPECT_FALSE(exists(box().path("trace.out")));
}

TEST_F(ResultsTest, RecompiledProgramGetsAnEntryOfItsOwn) {
  std::string results = box().path("stamp.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results + " ACCUMULATE"});
  ResultsModel model(/*accumulate=*/true);
  run_and_check(box(), ini, "a1b1", results, model);
  // The old E2CNT keeps its entry and shows its stored figures; the recompiled one is new.
  std::vector<ProgramRun> programs;
  Launch second = with_recompiled(box(), "a2b1", ini, &programs);
  check_run(second, programs, results, model);
  EXPECT_EQ(model.entries().size(), 4u);
}

TEST_F(ResultsTest, TimestampOffMatchesByNameAndNotesAChangedStampOnce) {
  std::string results = box().path("nostamp.qbr");
  std::string on = box().write_ini("on.ini", {"RESULT " + results + " ACCUMULATE"});
  std::string off =
      box().write_ini("off.ini", {"RESULT " + results + " ACCUMULATE", "TIMESTAMP OFF"});
  ResultsModel model(/*accumulate=*/true);
  run_and_check(box(), on, "a1b1", results, model);
  // Every entry written with time stamps is followed by the date-mismatch line, once: the
  // rewritten entries carry a blank stamp. The recompiled E2CNT then merges by name.
  check_run(driver(box(), "a2b2", off), simulate_driver(box().bin(), "a2b2").programs, results,
            model, /*timestamp=*/false);
  std::vector<ProgramRun> programs;
  Launch third = with_recompiled(box(), "a1", off, &programs);
  check_run(third, programs, results, model, /*timestamp=*/false);
  EXPECT_EQ(model.entries().size(), 3u);
}

TEST_F(ResultsTest, StoredProcedureRunEndsWhenTheHostHasCancelledEveryProgram) {
  std::string results = box().path("sp.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results, "STOREDPROCEDURE ON"});
  Launch host = driver(box(), "", ini);
  host.program = box().bin() + "/e2host";
  host.arguments.clear();
  Finished f = run(host);
  ASSERT_EQ(f.exit_status, 0) << f.out << f.err;
  // A CANCEL alone ends nothing; the end of run comes with the host's last cancellation.
  std::vector<std::string> lines = f.out_lines();
  ASSERT_GE(lines.size(), 3u) << f.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
            (std::vector<std::string>{"cancelled E2CNT", "host cancelled E2CNT"}));
  EXPECT_EQ(lines.back(), "host cancelled E2BITS");

  ProgramRun counts = simulate_driver(box().bin(), "a1").programs[1];
  ProgramRun bits = simulate_driver(box().bin(), "b2").programs[1];
  ResultsModel model(/*accumulate=*/false);
  std::vector<SummaryRow> rows = model.end_run({counts, bits});
  std::vector<uint8_t> file = read_bytes(results);
  ASSERT_EQ(check_header_clock(file), "");
  std::string date(file.begin(), file.begin() + 6), time(file.begin() + 6, file.begin() + 14);
  EXPECT_EQ(compare_results(file, model.bytes(date, time)), "");
  std::vector<std::string> summary = summary_lines(results, 1, date, time, rows);
  summary.push_back("host cancelled E2BITS");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), summary);
}

}  // namespace
}  // namespace qb::e2e

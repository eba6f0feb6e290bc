// The run unit: exit procedures at process exit and at the host's end of the run unit,
// newest first, once each; ending the run unit with a status from inside and outside an
// exit procedure; clean-up entries after the exit procedures. Each case runs in a child
// process, since exit procedures are process-wide and fire at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/services.h"
#include "support/child_process.h"

// A stand-in for a libcob host: the run-time finds these by name in the process.
namespace {
// Most procedures here only emit a letter, so a child's output spells the order of the calls, with
// a bar marking the moments between them. A case installs procedures in a child, ends it by a
// return, end_run_unit or stop_run, and compares the output, and often the exit status, in the
// parent. The fake host reports itself initialised only while this flag is set, which a case does
// inside its own child so that the others still start from 0.
int fake_host_initialized = 0;
}
extern "C" __attribute__((visibility("default"))) int cob_is_initialized() {
  return fake_host_initialized;
}
extern "C" __attribute__((visibility("default"))) void cob_stop_run(int status) {
  qb::test::emit("host:" + std::to_string(status) + " ");
  // std::exit runs the process's exit handlers, so procedures still installed are called after the
  // host's own text.
  std::exit(status);
}

namespace qb::rt {
namespace {

using test::emit;
using test::run_in_child;

void proc_a() { emit("A"); }
void proc_b() { emit("B"); }
void proc_c() { emit("C"); }
void proc_d() { emit("D"); }

TEST(ExitProcedures, CalledOnceAtProcessExitNewestFirst) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, proc_b);
    exit_proc(EXIT_PROC_INSTALL, proc_c);
    exit_proc(EXIT_PROC_INSTALL, proc_b);  // already installed: still once
    exit_proc(EXIT_PROC_DEINSTALL, proc_c);
    exit_proc(EXIT_PROC_DEINSTALL, proc_d);  // never installed: no harm
    emit("|");
    return 0;
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  // The bar comes first because nothing runs until the child exits. C was removed before that and
  // D was never in the list.
  EXPECT_EQ(child.output, "|BA");
}

TEST(ExitProcedures, EndOfRunUnitRunsThemAndProcessExitDoesNotRunThemAgain) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, proc_b);
    end_run_unit();
    emit("|");
    end_run_unit();  // nothing left
    emit("|");
    exit_proc(EXIT_PROC_INSTALL, proc_c);  // the new run unit's procedure
    return 0;
  });
  // The first end uses up the list, so the second adds nothing between the bars and only C is left
  // for process exit.
  EXPECT_EQ(child.output, "BA||C");
}

void b_changes_the_list() {
  emit("B");
  // A is older and has not run yet when B removes it, so it is never called. C, installed while
  // the list runs, is still called in the same pass.
  exit_proc(EXIT_PROC_DEINSTALL, proc_a);
  exit_proc(EXIT_PROC_INSTALL, proc_c);
}

TEST(ExitProcedures, ProceduresMayInstallAndDeinstallWhileTheListRuns) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, b_changes_the_list);
    return 0;
  });
  EXPECT_EQ(child.output, "BC");
}

void a_installs_itself_again() {
  emit("A");
  exit_proc(EXIT_PROC_INSTALL, a_installs_itself_again);
}

TEST(ExitProcedures, ProcedureThatInstallsItselfAgainRunsOncePerEnd) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, a_installs_itself_again);
    end_run_unit();
    emit("|");
    end_run_unit();
    emit("|");
    return 0;
  });
  // Installing itself again during a run counts for the next end and does not prolong this one:
  // one A for each end_run_unit and a third at process exit.
  EXPECT_EQ(child.output, "A|A|A");
}

void b_stops_the_run() {
  emit("B");
  stop_run(7);
}

TEST(ExitProcedures, StopRunFromInsideAtProcessExitRunsTheRestOnceAndExitsWithItsStatus) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, b_stops_the_run);
    exit_proc(EXIT_PROC_INSTALL, proc_c);
    return 0;
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 7);
  // C and B run first, then stop_run(7) runs the remaining A, and 7 replaces the 0 that the child
  // returned.
  EXPECT_EQ(child.output, "CBA");
}

TEST(ExitProcedures, StopRunFromInsideTheHostsEndOfRunUnit) {
  test::ChildResult child = run_in_child([] {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, b_stops_the_run);
    end_run_unit();
    // stop_run does not return to its caller, so end_run_unit never comes back to this line.
    emit("not reached");
    return 0;
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 7);
  EXPECT_EQ(child.output, "BA");
}

struct StopCase {
  int32_t status;
  int exit_status;
};

class StopRun : public ::testing::TestWithParam<StopCase> {};

// From outside any exit procedure; a non-zero status never reaches the parent as 0.
TEST_P(StopRun, RunsTheProceduresThenEndsTheProcessWithTheStatus) {
  StopCase c = GetParam();
  test::ChildResult child = run_in_child([c]() -> int {
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, proc_b);
    stop_run(c.status);
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, c.exit_status);
  EXPECT_EQ(child.output, "BA");
}

// The parent sees only the low 8 bits of an exit status. 14605 is 57 * 256 + 13 and arrives as 13,
// while 256 and 0x3900 have a low byte of 0, which would read as success, so 255 is expected for
// them.
INSTANTIATE_TEST_SUITE_P(Statuses, StopRun,
                         ::testing::Values(StopCase{0, 0}, StopCase{3, 3}, StopCase{255, 255},
                                           StopCase{256, 255}, StopCase{14605, 13},
                                           StopCase{0x3900, 255}));

TEST(ExitProcedures, InitialisedLibcobHostEndsTheRunAndTheProceduresStillRunOnce) {
  test::ChildResult child = run_in_child([]() -> int {
    fake_host_initialized = 1;
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    exit_proc(EXIT_PROC_INSTALL, proc_b);
    stop_run(4);
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 4);
  // The host's text comes first: stop_run hands over to the host before the procedures have run,
  // and they follow during the host's exit.
  EXPECT_EQ(child.output, "host:4 BA");
}

TEST(ExitProcedures, HostThatIsNotInitialisedIsLeftAlone) {
  test::ChildResult child = run_in_child([]() -> int {
    fake_host_initialized = 0;
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    stop_run(6);
  });
  EXPECT_EQ(child.exit_status, 6);
  // There is no host text, so cob_stop_run was not called even though the process offers it.
  EXPECT_EQ(child.output, "A");
}

void shutdown_entry() { emit("S"); }
int32_t no_op_entry(std::span<void* const>) { return 0; }

TEST(ExitProcedures, CleanUpEntriesRunAfterTheExitProcedures) {
  test::ChildResult child = run_in_child([] {
    define_program({"qbtcleanup", no_op_entry, nullptr, shutdown_entry});
    exit_proc(EXIT_PROC_INSTALL, proc_a);
    return 0;
  });
  // The clean-up entry was defined before A was installed, yet it runs last, so the order does not
  // depend on which was registered first.
  EXPECT_EQ(child.output, "AS");
}

TEST(ExitProcedures, BadRequestsAreRefused) {
  EXPECT_EQ(exit_proc(EXIT_PROC_INSTALL, nullptr), BAD_PARAMETER);
  EXPECT_EQ(exit_proc(5, proc_a), BAD_PARAMETER);
  EXPECT_EQ(cancel_proc(1, 1234, nullptr), BAD_PARAMETER);
}

}  // namespace
}  // namespace qb::rt

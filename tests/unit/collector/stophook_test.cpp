// The stop hook: with the stop-hook capability every run in one process gets exactly one
// end of run through the hook, the collector leaves the exit procedure alone in that
// mode, and STOREDPROCEDURE takes precedence over the hook.
#include <algorithm>

#include "collector/entries.h"
#include "collector/results_header.h"
#include "collector/state.h"
#include "collector_support.h"
#include "stophook/stop_hook.h"

namespace qb::collector::testing {
namespace {

constexpr uint32_t STOP_HOOK_CAPABILITY = 8;

class StopHookTest : public CollectorTest {
 public:
  long stop_run_lines() { return std::count(console.begin(), console.end(), "STOP RUN"); }
  uint16_t recorded_runs() {
    std::vector<uint8_t> file = read_bytes("out.qbr");
    return file.size() >= RESULTS_HEADER_SIZE ? load_be16(ConstBytes(file), RH_RUN_COUNT) : 0;
  }
};

TEST_F(StopHookTest, EachOfTwoRunsInOneProcessGetsExactlyOneEndOfRun) {
  rt::set_os_capabilities(STOP_HOOK_CAPABILITY);
  configure({"RESULT out.qbr ACCUMULATE", "DEBUG YES"});
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    clear_console();
    Block block = make_block(MODE_COUNTS, 1);
    enter_as("/app/HOOKED.so", block);
    EXPECT_EQ(state().stop_hook_mode, 1);
    rt::end_run_unit();
    EXPECT_EQ(stop_run_lines(), 1);
    EXPECT_EQ(recorded_runs(), run);
    EXPECT_EQ(state().first_call_flag, 1);
  }
  // The hook removed itself: the end of a run unit without a run does nothing.
  clear_console();
  rt::end_run_unit();
  EXPECT_EQ(stop_run_lines(), 0);
  EXPECT_EQ(recorded_runs(), 2);
}

TEST_F(StopHookTest, HookIsCallableByEitherNameAndRemovesItselfAfterOneEndOfRun) {
  for (const char* name : {"QUILBRANEESSTOP", "quilbraneesstop"}) {
    SCOPED_TRACE(name);
    state().config[config::CFG_DEBUG] = 1;
    store_text(state().config, config::CFG_RESULT, "out.qbr");
    int32_t returned = -1;
    EXPECT_EQ(rt::call_program(name, {}, &returned), rt::OK);
    EXPECT_EQ(returned, 0);
    clear_console();
    rt::end_run_unit();
    rt::end_run_unit();
    EXPECT_EQ(stop_run_lines(), 1);
  }
}

// The end of a run reached directly, then the end of the run unit: an exit procedure
// of the collector's that is still installed then ends a run a second time.
struct DeinstallCase {
  const char* name;
  uint32_t capabilities;
  long stop_run_lines_at_unit_end;
};

class DeinstallTest : public StopHookTest, public ::testing::WithParamInterface<DeinstallCase> {};

TEST_P(DeinstallTest, CollectorDeinstallsItsExitProcedureExceptInStopHookMode) {
  const DeinstallCase& c = GetParam();
  rt::set_os_capabilities(c.capabilities);
  configure({"RESULT out.qbr", "DEBUG YES"});
  Block block = make_block(MODE_COUNTS, 1);
  enter(block);
  if (c.capabilities == STOP_HOOK_CAPABILITY) {
    // Installed by someone else in this mode: the collector must leave it be.
    rt::exit_proc(rt::EXIT_PROC_INSTALL, &exit_procedure);
    stophook::stop_hook_exit();
  } else {
    exit_entry();
  }
  ASSERT_EQ(stop_run_lines(), 1);
  clear_console();
  rt::end_run_unit();
  EXPECT_EQ(stop_run_lines(), c.stop_run_lines_at_unit_end);
}

INSTANTIATE_TEST_SUITE_P(Modes, DeinstallTest,
                         ::testing::Values(DeinstallCase{"StopHook", STOP_HOOK_CAPABILITY, 1},
                                           DeinstallCase{"ExitProcedure", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopHookTest, StoredProcedureTakesPrecedenceOverTheStopHook) {
  rt::set_os_capabilities(STOP_HOOK_CAPABILITY);
  configure({"RESULT out.qbr", "DEBUG YES", "STOREDPROCEDURE YES"});
  set_program("PROGA", Presence::loaded);
  Block block = make_block(MODE_COUNTS, 1);
  enter(block);
  EXPECT_EQ(state().stop_hook_mode, 1);
  EXPECT_EQ(state().cancel_proc_count, 1u);
  // Neither the hook nor the exit procedure is installed.
  rt::end_run_unit();
  EXPECT_EQ(stop_run_lines(), 0);
  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_FALSE(file_exists("out.qbr"));
}

}  // namespace
}  // namespace qb::collector::testing

// The main entry and the start of a run: the states the collector can be in, the system
// information, the start line, the version check, the cancel procedure's count-down and
// the next run after an end of run.
#include "collector/entries.h"

#include <algorithm>
#include <cstring>

#include "collector/log.h"
#include "collector/state.h"
#include "collector_support.h"

namespace qb::collector::testing {
namespace {

using Lines = std::vector<std::string>;

bool contains(const Lines& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class EntriesTest : public CollectorTest {};

// Two programs enter, then the run unit ends: which state did start of run choose?
struct StateCase {
  const char* name;
  std::vector<std::string> settings;  // empty: the variable QUILBRANE is not set
  bool disabled;
  uint32_t cancel_procedures;
  bool run_unit_end_ends_the_run;
};

class StateTableTest : public CollectorTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTableTest, StartOfRunChoosesHowTheRunEnds) {
  const StateCase& c = GetParam();
  if (!c.settings.empty()) configure(c.settings);
  set_program("A", Presence::loaded, 11);
  set_program("B", Presence::loaded, 12);
  Block a = make_block(MODE_COUNTS, 2), b = make_block(MODE_BIT_MAP, 3);
  enter_as("/app/A.so", a);
  enter_as("/app/B.so", b);

  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_EQ(state().config[config::CFG_DISABLED], c.disabled);
  EXPECT_EQ(state().registry_head != 0, !c.disabled);
  EXPECT_NE(a.buffer_address(), 0u);
  EXPECT_EQ(state().cancel_proc_count, c.cancel_procedures);

  rt::end_run_unit();
  EXPECT_EQ(state().first_call_flag, c.run_unit_end_ends_the_run ? 1 : 0);
  EXPECT_EQ(file_exists("out.qbr"), c.run_unit_end_ends_the_run);
  if (!c.run_unit_end_ends_the_run && !c.disabled) {
    EXPECT_NE(state().registry_head, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, StateTableTest,
    ::testing::Values(
        StateCase{"Disabled", {}, true, 0, false},
        StateCase{"ExitProcedure", {"RESULT out.qbr"}, false, 0, true},
        StateCase{"StoredProcedure", {"RESULT out.qbr", "STOREDPROCEDURE YES"}, false, 2, false}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST_F(EntriesTest, VersionMismatchOnFirstCallComesAfterStartOfRun) {
  configure({"RESULT out.qbr", "DEBUG YES", "ECHOLOG OFF", "LOGNAME first.log"});
  ChildOutcome outcome = run_in_child([&] {
    Block block = make_block(MODE_COUNTS, 1, DEFAULT_TIMESTAMP, 1);
    enter(block);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.console, Lines{std::string(test_message(1, 22))});
  // Configuration read (the log name), start line written, then the report; the exit
  // procedure had been installed, so the run unit's end still wrote the results file.
  std::vector<std::string> log = read_lines("first.log");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "QUILBRANE Initialized, prog-id     1");
  EXPECT_EQ(log[1], test_message(1, 22));
  EXPECT_EQ(log[2], test_message(1, 19));
  EXPECT_TRUE(file_exists("out.qbr"));
}

TEST_F(EntriesTest, VersionIsCheckedOnEveryEntry) {
  configure({"RESULT out.qbr"});
  Block good = make_block(MODE_COUNTS, 1);
  enter(good);
  ChildOutcome outcome = run_in_child([&] {
    Block bad = make_block(MODE_COUNTS, 1, DEFAULT_TIMESTAMP, 0x0200);
    enter(bad);
  });
  EXPECT_EQ(outcome.exit_status, 5);
}

// What the system information gives, and what start of run makes of it.
struct SystemInfoCase {
  const char* name;
  rt::Status full_status;
  uint8_t full_type;
  uint32_t capabilities;
  rt::Status short_status;
  uint8_t short_type;
  uint8_t family_flag;  // the flag starts at 1 here, to see whether it is set
  uint16_t stop_hook_mode;
  uint8_t info_level;
  std::vector<uint16_t> block_sizes;
};

class SystemInfoTest : public CollectorTest,
                       public ::testing::WithParamInterface<SystemInfoCase> {};

TEST_P(SystemInfoTest, SetsFamilyFlagStopHookModeAndInfoLevel) {
  const SystemInfoCase& c = GetParam();
  std::vector<uint16_t> sizes;
  rt::services().os_info = [&](uint8_t* block) -> rt::Status {
    uint16_t size = load_be16(ConstBytes(block, 2), 0);
    sizes.push_back(size);
    if (size == 28) {
      for (size_t i = 2; i < 28; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
      if (c.full_status != rt::OK) return c.full_status;
      block[2] = c.full_type;
      store_be32(Bytes(block, 28), 14, c.capabilities);
      return rt::OK;
    }
    if (c.short_status != rt::OK) return c.short_status;
    block[2] = c.short_type;
    return rt::OK;
  };
  // STOREDPROCEDURE keeps the stop hook out of this test; the choice is tested apart.
  configure({"RESULT out.qbr", "STOREDPROCEDURE YES"});
  state().system_family_flag = 1;
  Block block = make_block(MODE_COUNTS, 1);
  enter(block);
  EXPECT_EQ(sizes, c.block_sizes);
  EXPECT_EQ(state().system_family_flag, c.family_flag);
  EXPECT_EQ(state().stop_hook_mode, c.stop_hook_mode);
  EXPECT_EQ(state().config[config::CFG_INFO_LEVEL], c.info_level);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, SystemInfoTest,
    ::testing::Values(
        SystemInfoCase{"UnixLike", rt::OK, 128, 0, rt::OK, 0, 0, 0, 2, {28}},
        SystemInfoCase{"OtherFamilyWithStopHook", rt::OK, 127, 8 | 1, rt::OK, 0, 1, 1, 2, {28}},
        SystemInfoCase{"FlagsWithout8", rt::OK, 200, 7 | 16, rt::OK, 0, 0, 0, 2, {28}},
        SystemInfoCase{"ShortBlockOnly", 181, 0, 0, rt::OK, 12, 1, 0, 0, {28, 14}},
        SystemInfoCase{"ShortBlockUnixLike", 181, 0, 0, rt::OK, 130, 0, 0, 0, {28, 14}},
        SystemInfoCase{"BothFail", 181, 0, 0, 181, 0, 1, 0, 0, {28, 14}}),
    [](const ::testing::TestParamInfo<SystemInfoCase>& info) { return info.param.name; });

struct StartLineCase {
  uint16_t identifier;
  const char* line;
};

class StartLineTest : public CollectorTest, public ::testing::WithParamInterface<StartLineCase> {};

TEST_P(StartLineTest, ShowsTheCallersIdentifierRightAligned) {
  configure({"RESULT out.qbr", "DEBUG YES"});
  set_caller("/app/MAIN.so", GetParam().identifier);
  Block block = make_block(MODE_COUNTS, 1);
  enter(block);
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, StartLineTest,
    ::testing::Values(StartLineCase{1, "QUILBRANE Initialized, prog-id     1"},
                      StartLineCase{0, "QUILBRANE Initialized, prog-id     0"},
                      StartLineCase{300, "QUILBRANE Initialized, prog-id   300"},
                      StartLineCase{65535, "QUILBRANE Initialized, prog-id 65535"}),
    [](const ::testing::TestParamInfo<StartLineCase>& info) {
      return "Identifier" + std::to_string(info.param.identifier);
    });

TEST_F(EntriesTest, DebugWithoutLognameOpensTheLogFileButWritesNothingToIt) {
  configure({"RESULT out.qbr", "DEBUG YES"});
  Block block = make_block(MODE_COUNTS, 1);
  enter(block);
  EXPECT_TRUE(log_open_flag());
  EXPECT_TRUE(file_exists("QUILBRANE.log"));
  EXPECT_TRUE(contains(console, "QUILBRANE Initialized, prog-id     1"));
  clean_up_entry();
  EXPECT_EQ(read_file("QUILBRANE.log"), "");
}

TEST_F(EntriesTest, StoredProcedureModeHasNoStartLineAndNoLogOpenedAtStart) {
  configure({"RESULT out.qbr", "DEBUG YES", "STOREDPROCEDURE YES", "LOGNAME sp.log"});
  Block block = make_block(MODE_COUNTS, 1);
  enter_as("/app/SP.so", block);
  EXPECT_FALSE(log_open_flag());
  EXPECT_FALSE(file_exists("sp.log"));
  EXPECT_EQ(console, Lines{"New program         /app/SP.so"});
}

TEST_F(EntriesTest, CancelProceduresCountDownToTheEndOfTheRun) {
  configure({"RESULT out.qbr", "DEBUG YES", "STOREDPROCEDURE YES"});
  set_program("A", Presence::loaded, 11);
  set_program("B", Presence::loaded, 12);
  set_program("C", Presence::loaded, 13);
  Block a = make_block(MODE_COUNTS, 1), b = make_block(MODE_COUNTS, 1),
        c = make_block(MODE_COUNTS, 1);
  enter_as("/app/A.so", a);
  enter_as("/app/B.so", b);
  enter_as("/app/C.so", c);
  enter(a);  // an Old-program entry installs nothing
  ASSERT_EQ(state().cancel_proc_count, 3u);
  clear_console();

  cancel_entry(1, 2, 3, 4);
  cancel_entry(5, 6, 7, 8);
  EXPECT_EQ(state().cancel_proc_count, 1u);
  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_FALSE(file_exists("out.qbr"));
  EXPECT_EQ(console, (Lines{"CANCEL PROGRAM", "CANCEL PROGRAM"}));

  cancel_entry(9, 10, 11, 12);
  EXPECT_EQ(state().cancel_proc_count, 0u);
  EXPECT_EQ(state().first_call_flag, 1);
  EXPECT_EQ(state().registry_head, 0u);
  EXPECT_TRUE(file_exists("out.qbr"));
  EXPECT_EQ(state().cancel_parameters, (std::array<uint32_t, 4>{9, 10, 11, 12}));
  EXPECT_EQ(console[2], "CANCEL PROGRAM");
  EXPECT_TRUE(contains(console, "STOP RUN"));

  // A cancellation with nothing outstanding neither wraps the count nor ends a run.
  clear_console();
  std::vector<uint8_t> results = read_bytes("out.qbr");
  cancel_entry(0, 0, 0, 0);
  EXPECT_EQ(state().cancel_proc_count, 0u);
  EXPECT_EQ(console, Lines{"CANCEL PROGRAM"});
  EXPECT_EQ(read_bytes("out.qbr"), results);
}

TEST_F(EntriesTest, NextEntryAfterEndOfRunStartsANewRun) {
  configure({"RESULT out.qbr", "DEBUG YES"});
  Block a = make_block(MODE_COUNTS, 1);
  enter_as("/app/A.so", a);
  rt::end_run_unit();
  ASSERT_EQ(state().first_call_flag, 1);
  EXPECT_TRUE(contains(console, "STOP RUN"));

  // The configuration is read again: its changes take effect in the new run.
  configure({"RESULT second.qbr", "DEBUG YES", "ECHOLOG OFF", "LOGNAME run2.log"});
  clear_console();
  Block b = make_block(MODE_COUNTS, 1);
  enter_as("/app/B.so", b);
  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_TRUE(console.empty());
  EXPECT_EQ(read_lines("run2.log"),
            (Lines{"QUILBRANE Initialized, prog-id     1", "New program         /app/B.so"}));

  // The exit procedure was installed again: the end of this run unit ends the run.
  rt::end_run_unit();
  EXPECT_EQ(state().first_call_flag, 1);
  EXPECT_TRUE(file_exists("second.qbr"));
}

TEST_F(EntriesTest, StoredProcedureRunEndsAfterTheLastCancellationAndTheNextEntryStartsAnother) {
  configure({"RESULT out.qbr ACCUMULATE", "DEBUG YES", "STOREDPROCEDURE YES", "LOGNAME sp.log"});
  const void* spa = load_program_module("SPA");
  const void* spb = load_program_module("SPB");
  const void* spc = load_program_module("SPC");
  Block a = make_block(MODE_COUNTS, 1), b = make_block(MODE_COUNTS, 1),
        c = make_block(MODE_COUNTS, 1);
  enter_from(spa, a);
  enter_from(spb, b);
  enter_from(spc, c);
  enter_from(spa, a);  // Old program: no second cancel procedure
  // A program the run-time does not know by name gets no cancel procedure; counting it
  // would keep the run from ever ending.
  Block ghost = make_block(MODE_COUNTS, 1);
  enter_as("/app/GHOST.so", ghost);
  ASSERT_EQ(state().cancel_proc_count, 3u);
  EXPECT_EQ(load_text(a.record(), PR_FILE_NAME).substr(0, path("SPA.so").size()), path("SPA.so"));
  clear_console();

  rt::host_cancel_program("SPA");
  rt::host_cancel_program("SPB");
  EXPECT_EQ(state().cancel_proc_count, 1u);
  EXPECT_EQ(console, (Lines{"CANCEL PROGRAM", "CANCEL PROGRAM"}));
  EXPECT_FALSE(file_exists("out.qbr"));

  rt::host_cancel_program("SPC");
  EXPECT_EQ(state().first_call_flag, 1);
  EXPECT_EQ(state().registry_head, 0u);
  ASSERT_GE(console.size(), 4u);
  EXPECT_EQ(console[2], "CANCEL PROGRAM");
  EXPECT_EQ(console[3], "STOP RUN");
  std::vector<uint8_t> results = read_bytes("out.qbr");
  ASSERT_GE(results.size(), 22u);
  EXPECT_EQ(load_be16(ConstBytes(results), 18), 1) << "one run recorded";
  EXPECT_NE(std::string(results.begin(), results.end()).find("/app/GHOST.so"), std::string::npos);
  // The log was not open when these lines were written: they reached the console only.
  Lines log = read_lines("sp.log");
  EXPECT_FALSE(contains(log, "CANCEL PROGRAM"));
  EXPECT_FALSE(contains(log, "STOP RUN"));

  // A cancelled program starts afresh; its next entry starts the next run.
  Block again = make_block(MODE_COUNTS, 1);
  enter_from(spa, again);
  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_EQ(state().cancel_proc_count, 1u);
  rt::host_cancel_program("SPA");
  EXPECT_EQ(state().first_call_flag, 1);
  results = read_bytes("out.qbr");
  ASSERT_GE(results.size(), 22u);
  EXPECT_EQ(load_be16(ConstBytes(results), 18), 2) << "two runs recorded";
}

// Two programs of one base name from two directories are one program to the run-time's
// look-up by name and to its cancellation. The second, with more items than the first's
// record holds, gets a record of its own, but its cancellation is the first one's: the
// run must end when the host cancels that name.
TEST_F(EntriesTest, NamesakeWithARecordOfItsOwnEndsTheStoredProcedureRunAtItsCancellation) {
  configure({"RESULT out.qbr", "STOREDPROCEDURE YES"});
  const void* here = load_program_module("SPN");
  const void* there = load_program_module("SPN", "other");
  Block small = make_block(MODE_COUNTS, 1), large = make_block(MODE_COUNTS, 5);
  enter_from(here, small);
  enter_from(there, large);
  ASSERT_NE(small.record_address(), large.record_address()) << "a record of its own";

  rt::host_cancel_program("SPN");
  EXPECT_EQ(state().cancel_proc_count, 0u);
  EXPECT_EQ(state().first_call_flag, 1) << "the run ended";
  std::vector<uint8_t> results = read_bytes("out.qbr");
  ASSERT_GE(results.size(), 22u);
  EXPECT_EQ(load_be16(ConstBytes(results), 18), 1);
}

}  // namespace
}  // namespace qb::collector::testing

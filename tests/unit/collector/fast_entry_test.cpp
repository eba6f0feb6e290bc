// Programs that count their own entries after registering: what registration hands a
// block that says it can, the run generation that sends it back to the recorder once its
// run has ended, DEBUG and the disabled collector, native counters and their conversion
// into the results' saturated 3-byte counts at the end of the run, and blocks that do not
// say so, whose storage after the 28 bytes is never touched.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "collector/entries.h"
#include "collector/native_counts.h"
#include "collector/registry.h"
#include "collector/run_generation.h"
#include "collector/state.h"
#include "collector_support.h"

namespace qb::collector::testing {
namespace {

constexpr uint32_t COUNTS_ITEMS = 6;

// What the program side of qbcobc's entry sequence does, over a block with the fields
// after byte 28.
struct SelfCountingProgram {
  std::array<uint8_t, PCB_EXTENDED_SIZE> bytes{};
  bool armed = false;
  int recorder_calls = 0;

  SelfCountingProgram(uint8_t mode, uint32_t items, uint8_t flags) {
    Block head = make_block(mode, items);
    std::memcpy(bytes.data(), head.bytes.data(), PCB_SIZE);
    bytes[PCB_SIGNATURE] = 'Q';
    bytes[PCB_SIGNATURE + 1] = 'B';
    bytes[PCB_FLAGS] = flags;
  }
  uint32_t field(size_t offset) const { return load_native32(ConstBytes(bytes), offset); }
  uint32_t* cell(size_t offset) const {
    return static_cast<uint32_t*>(rt::from_address32(field(offset)));
  }
  void enter(CollectorTest& test, std::string_view file_name) {
    if (armed && *cell(PCB_GENERATION_AT) == field(PCB_GENERATION_SEEN)) {
      ++*cell(PCB_CALLS_AT);
      return;
    }
    armed = false;
    store_native32(Bytes(bytes), PCB_GENERATION_AT, 0);
    test.set_caller(file_name);
    main_entry(bytes.data());
    ++recorder_calls;
    armed = field(PCB_GENERATION_AT) != 0;
  }
  // Block n (from 1) executed `times` more times, as a counts marker adds.
  void count(uint32_t block, uint64_t times) const {
    auto* counters = static_cast<uint8_t*>(rt::from_address32(field(PCB_COUNTERS_AT)));
    uintptr_t value;
    std::memcpy(&value, counters + NATIVE_COUNTER_SIZE * (block - 1), sizeof value);
    value += static_cast<uintptr_t>(times);
    std::memcpy(counters + NATIVE_COUNTER_SIZE * (block - 1), &value, sizeof value);
  }
  uint32_t record_address() const { return field(PCB_RECORD_ADDRESS); }
  uint32_t calls() const {
    return load_le32(ConstBytes(record_area(record_address()), PROGRAM_RECORD_SIZE), PR_CALL_COUNT);
  }
};

class FastEntryTest : public CollectorTest {};

class EntriesTable : public FastEntryTest, public ::testing::WithParamInterface<int> {};

TEST_P(EntriesTable, CallsTheRecorderOnceAndCountsEveryEntry) {
  configure({"RESULT out.qbr"});
  SelfCountingProgram program(MODE_COUNTS, 3, PCB_FLAG_FAST_ENTRY);
  for (int i = 0; i < GetParam(); ++i) program.enter(*this, "/app/ENSUB.so");
  EXPECT_EQ(program.recorder_calls, 1);
  EXPECT_EQ(program.calls(), static_cast<uint32_t>(GetParam()));
  EXPECT_EQ(program.field(PCB_CALLS_AT), program.record_address() + PR_CALL_COUNT);
  EXPECT_EQ(program.field(PCB_GENERATION_AT), run_generation_address());
  EXPECT_EQ(program.field(PCB_COUNTERS_AT), 0u);  // not asked for
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesTable, ::testing::Values(1, 2, 255, 256, 70000));

TEST_F(FastEntryTest, FirstEntryAfterTheRunEndedCallsTheRecorderAgain) {
  configure({"RESULT out.qbr"});
  set_program("ENSUB", Presence::loaded, 7);  // so the end of run keeps its record
  SelfCountingProgram program(MODE_COUNTS, 3, PCB_FLAG_FAST_ENTRY);
  for (int i = 0; i < 3; ++i) program.enter(*this, "/app/ENSUB.so");
  uint32_t first_record = program.record_address();
  exit_entry();
  // The record stays with the program (still loaded), out of any registry: a further
  // entry is an Old program, counted there and not armed again, as a block that calls at
  // every entry is.
  program.enter(*this, "/app/ENSUB.so");
  program.enter(*this, "/app/ENSUB.so");
  EXPECT_EQ(program.recorder_calls, 3);
  EXPECT_EQ(program.record_address(), first_record);
  EXPECT_EQ(program.calls(), 5u);
  EXPECT_FALSE(program.armed);
  EXPECT_EQ(state().registry_head, 0u);
}

TEST_F(FastEntryTest, CancelledProgramRegistersAgainAndCountsOnInTheSameRecord) {
  configure({"RESULT out.qbr"});
  SelfCountingProgram program(MODE_COUNTS, 3, PCB_FLAG_FAST_ENTRY);
  SelfCountingProgram fresh = program;
  for (int i = 0; i < 4; ++i) program.enter(*this, "/app/ENSUB.so");
  // CANCEL gives the program its initial storage: the block as compiled.
  for (int i = 0; i < 3; ++i) fresh.enter(*this, "/app/ENSUB.so");
  EXPECT_EQ(fresh.record_address(), program.record_address());
  EXPECT_EQ(fresh.calls(), 7u);
  EXPECT_EQ(program.recorder_calls + fresh.recorder_calls, 2);
}

TEST_F(FastEntryTest, DebugKeepsEveryEntryCallingForItsOldProgramLine) {
  configure({"RESULT out.qbr", "DEBUG ON", "ECHOLOG ON"});
  SelfCountingProgram program(MODE_COUNTS, 3, PCB_FLAG_FAST_ENTRY);
  for (int i = 0; i < 3; ++i) program.enter(*this, "/app/ENSUB.so");
  EXPECT_EQ(program.recorder_calls, 3);
  EXPECT_EQ(program.calls(), 3u);
  int old_lines = 0;
  for (const std::string& line : console) old_lines += line.rfind("Old program", 0) == 0;
  EXPECT_EQ(old_lines, 2);
}

TEST_F(FastEntryTest, DisabledCollectorIsNotCalledAgain) {
  unconfigure();
  SelfCountingProgram program(MODE_COUNTS, 3, PCB_FLAG_FAST_ENTRY);
  for (int i = 0; i < 10; ++i) program.enter(*this, "/app/ENSUB.so");
  EXPECT_EQ(program.recorder_calls, 1);
  EXPECT_NE(load_native32(ConstBytes(program.bytes), PCB_BUFFER_ADDRESS), 0u);  // scratch
  EXPECT_EQ(program.field(PCB_CALLS_AT), ignored_count_address());
}

// A block without the signature, placed where the bytes after its 28 belong to something
// else of the program: they stay as they were, and every entry calls.
TEST_F(FastEntryTest, BlockWithoutTheSignatureKeepsCallingAndItsNeighboursAreUntouched) {
  configure({"RESULT out.qbr"});
  Block head = make_block(MODE_COUNTS, 3);
  std::array<uint8_t, PCB_EXTENDED_SIZE> storage;
  storage.fill(0xA5);
  std::memcpy(storage.data(), head.bytes.data(), PCB_SIZE);
  set_caller("/app/OLD.so");
  for (int i = 0; i < 3; ++i) main_entry(storage.data());
  for (size_t i = PCB_SIZE; i < storage.size(); ++i) ASSERT_EQ(storage[i], 0xA5) << i;
  uint32_t record = load_native32(ConstBytes(storage), PCB_RECORD_ADDRESS);
  EXPECT_EQ(load_le32(ConstBytes(record_area(record), PROGRAM_RECORD_SIZE), PR_CALL_COUNT), 3u);
}

// The counts of the first entry of the results file.
std::vector<uint32_t> stored_counts(const std::vector<uint8_t>& file, uint32_t items) {
  std::vector<uint32_t> counts;
  size_t at = 22 + PROGRAM_RECORD_SIZE;
  for (uint32_t i = 0; i < items && at + 3 * i + 3 <= file.size(); ++i) {
    counts.push_back(load_be24(ConstBytes(file), at + 3 * i));
  }
  return counts;
}

// Native counters across the limits of a byte, two bytes and three, in one run and
// accumulated over two: held at 16777215, never wrapped.
TEST_F(FastEntryTest, NativeCountsBecomeSaturatedCellsAccumulatedOverRuns) {
  configure({"RESULT out.qbr ACCUMULATE"});
  const std::vector<uint64_t> first_run = {255, 256, 65536, 16777215, 16777216, 1ull << 40};
  const std::vector<uint64_t> second_run = {1, 16776960, 0, 0, 1, 1};
  const std::vector<uint32_t> after_first = {255, 256, 65536, 16777215, 16777215, 16777215};
  const std::vector<uint32_t> after_second = {256, 16777215, 65536, 16777215, 16777215, 16777215};
  for (const auto* run : {&first_run, &second_run}) {
    SelfCountingProgram program(MODE_COUNTS, COUNTS_ITEMS,
                                PCB_FLAG_FAST_ENTRY | PCB_FLAG_NATIVE_COUNTERS);
    program.enter(*this, "/app/ENLOOP.so");
    ASSERT_NE(program.field(PCB_COUNTERS_AT), 0u);
    EXPECT_EQ(program.field(PCB_COUNTERS_AT) % NATIVE_COUNTER_SIZE, 0u);
    for (uint32_t b = 1; b <= COUNTS_ITEMS; ++b) program.count(b, (*run)[b - 1]);
    exit_entry();
    EXPECT_EQ(stored_counts(read_bytes("out.qbr"), COUNTS_ITEMS),
              run == &first_run ? after_first : after_second);
  }
}

TEST_F(FastEntryTest, CountersThatNeverRanLeaveTheCellsAtZero) {
  configure({"RESULT out.qbr"});
  SelfCountingProgram program(MODE_COUNTS, COUNTS_ITEMS,
                              PCB_FLAG_FAST_ENTRY | PCB_FLAG_NATIVE_COUNTERS);
  program.enter(*this, "/app/ENLOOP.so");
  program.count(2, 7);
  exit_entry();
  EXPECT_EQ(stored_counts(read_bytes("out.qbr"), COUNTS_ITEMS),
            (std::vector<uint32_t>{0, 7, 0, 0, 0, 0}));
}

// A program that wants counters, of the same name as one registered without them: the
// record cannot serve it, so it gets one of its own; one without them can use either.
TEST_F(FastEntryTest, RecordWithoutCountersCannotServeABlockThatWantsThem) {
  configure({"RESULT out.qbr", "TIMESTAMP OFF"});
  Block plain = make_block(MODE_COUNTS, COUNTS_ITEMS);
  enter_as("/app/ENLOOP.so", plain);
  SelfCountingProgram program(MODE_COUNTS, COUNTS_ITEMS,
                              PCB_FLAG_FAST_ENTRY | PCB_FLAG_NATIVE_COUNTERS);
  program.enter(*this, "/other/ENLOOP.so");
  EXPECT_NE(program.record_address(), plain.record_address());
  EXPECT_TRUE(has_native_counters(program.record_address()));
  Block again = make_block(MODE_COUNTS, COUNTS_ITEMS);
  enter_as("/app/ENLOOP.so", again);
  EXPECT_EQ(again.record_address(), program.record_address());  // the newest record
}

// Two objects named util.o in two folders, linked into one module: each block names its
// object, which names its entry, and neither is the other's even without time stamps, in
// this run's registry and against the stored entries of an earlier run.
TEST_F(FastEntryTest, CompilationsOfOneModuleAreNamedByTheirObjects) {
  configure({"RESULT out.qbr ACCUMULATE", "TIMESTAMP OFF"});
  auto program_of = [](const std::string& object, uint32_t items) {
    SelfCountingProgram program(MODE_COUNTS, items, PCB_FLAG_FAST_ENTRY);
    std::string field = object;
    field.resize(PCB_UNIT_NAME.width, ' ');
    std::memcpy(program.bytes.data() + PCB_UNIT_NAME.offset, field.data(), field.size());
    return program;
  };
  auto file_name = [](uint32_t record) {
    ConstBytes r(record_area(record), PROGRAM_RECORD_SIZE);
    return std::string(load_text(r, PR_FILE_NAME).substr(0, load_be16(r, PR_FILE_NAME_LENGTH)));
  };
  for (int run = 1; run <= 2; ++run) {
    SelfCountingProgram a = program_of("/build/a/util.o", 2);
    SelfCountingProgram b = program_of("/build/b/util.o", 3);
    for (int i = 0; i < 2; ++i) a.enter(*this, "/build/app");
    for (int i = 0; i < 3; ++i) b.enter(*this, "/build/app");
    ASSERT_NE(a.record_address(), b.record_address());
    EXPECT_EQ(file_name(a.record_address()), "/build/a/util.o");
    EXPECT_EQ(file_name(b.record_address()), "/build/b/util.o");
    exit_entry();
  }
  std::vector<uint8_t> file = read_bytes("out.qbr");
  ASSERT_GE(file.size(), 22u);
  std::vector<std::pair<std::string, uint32_t>> entries;  // file name, calls
  for (size_t at = 22; at + PROGRAM_RECORD_SIZE <= file.size();) {
    ConstBytes r(file.data() + at, PROGRAM_RECORD_SIZE);
    entries.emplace_back(
        std::string(load_text(r, PR_FILE_NAME).substr(0, load_be16(r, PR_FILE_NAME_LENGTH))),
        load_le32(r, PR_CALL_COUNT));
    at += load_be32(r, PR_ALLOC_SIZE);
  }
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, uint32_t>>{{"/build/b/util.o", 6},
                                                                    {"/build/a/util.o", 4}}));
}

// Stored-procedure runs: objects linked into one module are records of their own, but the
// host cancels the module once, which must end the run.
TEST_F(FastEntryTest, ObjectsOfOneModuleCountItsCancellationOnce) {
  configure({"RESULT out.qbr", "STOREDPROCEDURE YES"});
  set_program("util", Presence::loaded, 21);
  for (const char* object : {"/build/a/util.o", "/build/b/util.o"}) {
    SelfCountingProgram program(MODE_COUNTS, 2, PCB_FLAG_FAST_ENTRY);
    std::string field = object;
    field.resize(PCB_UNIT_NAME.width, ' ');
    std::memcpy(program.bytes.data() + PCB_UNIT_NAME.offset, field.data(), field.size());
    program.enter(*this, "/build/app");
  }
  EXPECT_EQ(state().cancel_proc_count, 1u);
  cancel_entry(0, 0, 0, 0);
  EXPECT_EQ(state().first_call_flag, 1);  // the run has ended
  EXPECT_TRUE(file_exists("out.qbr"));
}

}  // namespace
}  // namespace qb::collector::testing

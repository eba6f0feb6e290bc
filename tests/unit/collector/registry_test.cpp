// Registration of instrumented programs: the record and its buffer, New / Reload / Old
// program, identity by name (and time stamp), buffer sizes per mode, records of their own
// for blocks a found record cannot serve, the scratch area of a disabled collector.
#include "collector/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collector/state.h"
#include "collector_support.h"

namespace qb::collector::testing {
namespace {

using Addresses = std::vector<uint32_t>;

// Record addresses in the registry, newest first.
std::vector<uint32_t> registry_addresses() {
  std::vector<uint32_t> addresses;
  for (uint32_t a = state().registry_head; a != 0;
       a = load_native32(ConstBytes(record_area(a), PROGRAM_RECORD_SIZE), PR_NEXT)) {
    addresses.push_back(a);
  }
  return addresses;
}

uint32_t call_count(ConstBytes record) { return load_le32(record, PR_CALL_COUNT); }

class RegistryTest : public CollectorTest {};

TEST_F(RegistryTest, NewProgramGetsRecordAndZeroedBufferInOneArea) {
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_COUNTS, 5);
  std::array<uint8_t, 14> tail_before;
  std::memcpy(tail_before.data(), block.bytes.data() + 14, 14);
  enter_as("/app/bin/PROGA.so", block);

  ASSERT_NE(block.record_address(), 0u);
  EXPECT_EQ(block.buffer_address(), block.record_address() + 315);
  EXPECT_EQ(registry_addresses(), Addresses{block.record_address()});
  EXPECT_EQ(state().current_record_address, block.record_address());

  ConstBytes r = block.record();
  EXPECT_EQ(load_native32(r, PR_NEXT), 0u);
  EXPECT_EQ(load_be32(r, PR_ALLOC_SIZE), 330u);
  EXPECT_EQ(load_be32(r, PR_BUFFER_SIZE), 15u);
  EXPECT_EQ(load_be32(r, PR_ITEM_COUNT), 5u);
  EXPECT_EQ(load_be32(r, PR_ITEMS_EXECUTED), 0u);
  // The call count is the one little-endian field of the record.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 20, r.begin() + 24),
            (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(r[PR_MERGED_FLAG], 0);
  EXPECT_EQ(r[PR_MODE], MODE_COUNTS);
  EXPECT_EQ(load_be16(r, PR_NAME_START), 10);  // after "/app/bin/"
  EXPECT_EQ(load_be16(r, PR_NAME_LENGTH), 8);  // "PROGA.so"
  EXPECT_EQ(load_be16(r, PR_FILE_NAME_LENGTH), 17);
  EXPECT_EQ(load_text(r, PR_TIMESTAMP), DEFAULT_TIMESTAMP);
  EXPECT_EQ(load_be32(r, PR_RESERVED), 0u);
  EXPECT_EQ(load_text(r, PR_FILE_NAME), "/app/bin/PROGA.so" + std::string(265 - 17, ' '));
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(block.buffer()[i], 0) << i;
  // Bytes 8-27 of the block are the program's own and stay as they were.
  EXPECT_EQ(load_be32(ConstBytes(block.bytes), PCB_ITEM_COUNT), 5u);
  EXPECT_EQ(load_be16(ConstBytes(block.bytes), PCB_VERSION), 2);
  EXPECT_EQ(std::memcmp(tail_before.data(), block.bytes.data() + 14, 14), 0);
}

TEST_F(RegistryTest, NewRecordsGoToTheFrontOfTheRegistry) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_COUNTS, 1), b = make_block(MODE_BIT_MAP, 1),
        c = make_block(MODE_CELLS, 1);
  enter_as("/app/A.so", a);
  enter_as("/app/B.so", b);
  enter_as("/app/C.so", c);
  EXPECT_EQ(registry_addresses(),
            (Addresses{c.record_address(), b.record_address(), a.record_address()}));
}

struct BufferSizeCase {
  uint8_t mode;
  uint32_t item_count;
  uint32_t buffer_size;
};

class BufferSizeTest : public CollectorTest,
                       public ::testing::WithParamInterface<BufferSizeCase> {};

TEST_P(BufferSizeTest, AreaIsRecordPlusBufferForModeAndItemCount) {
  const BufferSizeCase& c = GetParam();
  configure({"RESULT out.qbr"});
  Block block = make_block(c.mode, c.item_count);
  enter(block);
  ConstBytes r = block.record();
  EXPECT_EQ(load_be32(r, PR_BUFFER_SIZE), c.buffer_size);
  EXPECT_EQ(load_be32(r, PR_ALLOC_SIZE), 315 + c.buffer_size);
  EXPECT_EQ(r[PR_MODE], c.mode);  // all eight bits kept
  for (uint32_t i = 0; i < c.buffer_size; ++i) ASSERT_EQ(block.buffer()[i], 0) << i;
  // The whole buffer is the program's to write (the sanitizer build checks the bounds).
  if (c.buffer_size > 0) std::memset(block.buffer(), 0xFF, c.buffer_size);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BufferSizeTest,
    ::testing::Values(BufferSizeCase{MODE_BIT_MAP, 0, 2}, BufferSizeCase{MODE_BIT_MAP, 7, 2},
                      BufferSizeCase{MODE_BIT_MAP, 8, 3}, BufferSizeCase{MODE_BIT_MAP, 16, 4},
                      BufferSizeCase{MODE_BIT_MAP, 17, 4}, BufferSizeCase{MODE_CELLS, 0, 0},
                      BufferSizeCase{MODE_COUNTS, 0, 0}, BufferSizeCase{MODE_TRACE, 0, 0},
                      BufferSizeCase{MODE_CELLS, 1, 3}, BufferSizeCase{MODE_COUNTS, 1000, 3000},
                      // Bits above the low two are kept but do not change the counting.
                      BufferSizeCase{0x41, 17, 4}, BufferSizeCase{0x86, 4, 12}),
    [](const ::testing::TestParamInfo<BufferSizeCase>& info) {
      return "Mode" + std::to_string(info.param.mode) + "Items" +
             std::to_string(info.param.item_count);
    });

// Two entries of programs with fresh blocks: is the second the first one reloaded?
struct IdentityCase {
  const char* name;
  bool timestamp_setting;
  const char* first_file;
  const char* first_stamp;
  const char* second_file;
  const char* second_stamp;
  bool same_record;
};

class IdentityTest : public CollectorTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, SecondLoadIsReloadOrNewProgram) {
  const IdentityCase& c = GetParam();
  configure({"RESULT out.qbr", c.timestamp_setting ? "TIMESTAMP ON" : "TIMESTAMP OFF"});
  Block first = make_block(MODE_COUNTS, 4, c.first_stamp);
  enter_as(c.first_file, first);
  first.buffer()[2] = 7;  // counts of the first load
  Block second = make_block(MODE_COUNTS, 4, c.second_stamp);
  enter_as(c.second_file, second);

  if (c.same_record) {
    EXPECT_EQ(second.record_address(), first.record_address());
    EXPECT_EQ(second.buffer_address(), first.buffer_address());
    EXPECT_EQ(second.buffer()[2], 7) << "counts of the earlier load remain";
    EXPECT_EQ(call_count(first.record()), 2u);
    EXPECT_EQ(registry_addresses().size(), 1u);
  } else {
    EXPECT_NE(second.record_address(), first.record_address());
    EXPECT_EQ(second.buffer()[2], 0);
    EXPECT_EQ(call_count(first.record()), 1u);
    EXPECT_EQ(call_count(second.record()), 1u);
    EXPECT_EQ(registry_addresses(), (Addresses{second.record_address(), first.record_address()}));
  }
  std::string expected_stamp = c.timestamp_setting ? c.first_stamp : std::string(14, ' ');
  EXPECT_EQ(load_text(first.record(), PR_TIMESTAMP), expected_stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityTest,
    ::testing::Values(IdentityCase{"SameStampWithTimestamp", true, "/app/P.so", "20260101000000",
                                   "/app/P.so", "20260101000000", true},
                      IdentityCase{"RecompiledWithTimestamp", true, "/app/P.so", "20260101000000",
                                   "/app/P.so", "20260101000001", false},
                      IdentityCase{"RecompiledWithoutTimestamp", false, "/app/P.so",
                                   "20260101000000", "/app/P.so", "20260101000001", true},
                      IdentityCase{"OtherDirectorySameBaseName", true, "/app/one/P.so",
                                   "20260101000000", "/srv/two/P.so", "20260101000000", true},
                      IdentityCase{"CaseCounts", true, "/app/P.so", "20260101000000", "/app/p.so",
                                   "20260101000000", false},
                      IdentityCase{"ExtensionCounts", true, "/app/P.so", "20260101000000",
                                   "/app/P.cbl", "20260101000000", false},
                      IdentityCase{"ClosingQuoteIgnored", true, "\"/app/my dir/P.so\"",
                                   "20260101000000", "/app/P.so", "20260101000000", true}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

TEST_F(RegistryTest, QuotedNameKeepsItsQuotesInTheRecord) {
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_COUNTS, 1);
  enter_as("\"/app/my dir/PROGQ.so\"", block);
  ConstBytes r = block.record();
  EXPECT_EQ(load_be16(r, PR_NAME_START), 14);
  EXPECT_EQ(load_be16(r, PR_NAME_LENGTH), 8);  // "PROGQ.so", without the closing quote
  EXPECT_EQ(load_be16(r, PR_FILE_NAME_LENGTH), 22);
  EXPECT_EQ(load_text(r, PR_FILE_NAME).substr(0, 23), "\"/app/my dir/PROGQ.so\" ");
}

// A found record must never hand out a buffer smaller than the block will write.
struct ReloadFitCase {
  const char* name;
  uint8_t first_mode;
  uint32_t first_items;
  uint8_t second_mode;
  uint32_t second_items;
  bool own_record;
};

class ReloadFitTest : public CollectorTest, public ::testing::WithParamInterface<ReloadFitCase> {};

TEST_P(ReloadFitTest, BlockTheRecordCannotServeGetsARecordOfItsOwn) {
  const ReloadFitCase& c = GetParam();
  configure({"RESULT out.qbr", "TIMESTAMP OFF"});
  Block first = make_block(c.first_mode, c.first_items);
  enter_as("/app/P.so", first);
  Block second = make_block(c.second_mode, c.second_items);
  enter_as("/app/P.so", second);

  if (c.own_record) {
    EXPECT_NE(second.record_address(), first.record_address());
    ConstBytes r = second.record();
    EXPECT_EQ(r[PR_MODE], c.second_mode);
    EXPECT_EQ(load_be32(r, PR_ITEM_COUNT), c.second_items);
    EXPECT_EQ(load_be32(r, PR_BUFFER_SIZE), *coverage_buffer_size(c.second_mode, c.second_items));
    EXPECT_EQ(call_count(first.record()), 1u);
    EXPECT_EQ(registry_addresses().size(), 2u);
  } else {
    EXPECT_EQ(second.record_address(), first.record_address());
    EXPECT_EQ(call_count(first.record()), 2u);
  }
  // The block's own buffer is writable for every item it has.
  uint32_t need = *coverage_buffer_size(c.second_mode, c.second_items);
  if (need > 0) std::memset(second.buffer(), 0xAB, need);
  EXPECT_GE(load_be32(second.record(), PR_BUFFER_SIZE), need);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadFitTest,
    ::testing::Values(ReloadFitCase{"MoreItems", MODE_COUNTS, 10, MODE_COUNTS, 11, true},
                      ReloadFitCase{"FewerItems", MODE_COUNTS, 10, MODE_COUNTS, 9, false},
                      ReloadFitCase{"SameItems", MODE_COUNTS, 10, MODE_COUNTS, 10, false},
                      ReloadFitCase{"BitMapToCells", MODE_BIT_MAP, 64, MODE_CELLS, 64, true},
                      ReloadFitCase{"CellsToCounts", MODE_CELLS, 10, MODE_COUNTS, 10, true},
                      ReloadFitCase{"MoreBitsSameBufferSize", MODE_BIT_MAP, 16, MODE_BIT_MAP, 17,
                                    true},
                      ReloadFitCase{"HighModeBitsDiffer", MODE_COUNTS, 10, 0x42, 10, true}),
    [](const ::testing::TestParamInfo<ReloadFitCase>& info) { return info.param.name; });

TEST_F(RegistryTest, OldProgramCountsTheEntryAndLeavesTheBlockAlone) {
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_BIT_MAP, 9);
  enter(block);
  Block after_registration = block;
  enter(block);
  enter(block);
  EXPECT_EQ(block.bytes, after_registration.bytes);
  EXPECT_EQ(call_count(block.record()), 3u);
  EXPECT_EQ(registry_addresses().size(), 1u);
  EXPECT_EQ(state().current_record_address, block.record_address());
}

// An entry of a registered program raises its record's call count and changes no other
// byte of that record, of the other records or of their buffers.
TEST_F(RegistryTest, OldProgramChangesOnlyTheCallCountOfItsOwnRecord) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_COUNTS, 4);
  Block b = make_block(MODE_BIT_MAP, 20);
  enter_as("/app/A.so", a);
  enter_as("/app/B.so", b);
  a.buffer()[5] = 7;  // the program's markers have run
  auto area = [](const Block& block) {
    ConstBytes r = block.record();
    return std::vector<uint8_t>(r.data(), r.data() + load_be32(r, PR_ALLOC_SIZE));
  };
  std::vector<uint8_t> a_before = area(a);
  std::vector<uint8_t> b_before = area(b);
  for (int k = 0; k < 300; ++k) enter_as("/app/B.so", a);
  std::vector<uint8_t> a_after = area(a);
  EXPECT_EQ(call_count(a.record()), 301u);
  std::fill(a_before.begin() + PR_CALL_COUNT, a_before.begin() + PR_CALL_COUNT + 4, 0);
  std::fill(a_after.begin() + PR_CALL_COUNT, a_after.begin() + PR_CALL_COUNT + 4, 0);
  EXPECT_EQ(a_after, a_before);
  EXPECT_EQ(area(b), b_before);
  EXPECT_EQ(state().current_record_address, a.record_address());
}

TEST_F(RegistryTest, OldProgramTrustsTheRecordItsBlockNames) {
  // Another caller identity does not matter: an Old program is never re-identified.
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_COUNTS, 2);
  enter_as("/app/P.so", block);
  enter_as("/app/Q.so", block);
  EXPECT_EQ(call_count(block.record()), 2u);
  EXPECT_EQ(registry_addresses().size(), 1u);
}

TEST_F(RegistryTest, FindProgramReturnsNewestMatchOrZero) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_COUNTS, 1, "20260101000000");
  Block b = make_block(MODE_COUNTS, 1, "20260101000000");
  enter_as("/app/A.so", a);
  enter_as("/app/B.so", b);

  // A key taken from a stored record, as end-of-run processing builds it.
  std::memcpy(state().program_key.data(), a.record().data(), PROGRAM_RECORD_SIZE);
  EXPECT_EQ(find_program(), a.record_address());
  EXPECT_EQ(state().current_record_address, a.record_address());
  EXPECT_EQ(load_text(state().work_copy, PR_FILE_NAME).substr(0, 9), "/app/A.so");

  store_text(state().program_key, PR_TIMESTAMP, "20990101000000");
  EXPECT_EQ(find_program(), 0u);
  EXPECT_EQ(state().current_record_address, 0u);

  // A damaged key whose name runs past the field matches nothing.
  std::memcpy(state().program_key.data(), b.record().data(), PROGRAM_RECORD_SIZE);
  store_be16(state().program_key, PR_NAME_START, 260);
  EXPECT_EQ(find_program(), 0u);
}

// Thousands of programs, some entered again from another directory (the same program by
// name), some recompiled (another time stamp: a record of their own) and some grown (more
// items than their record holds: a record of their own under the same name and time
// stamp). The chain keeps the order of registration, and a look-up finds the newest record
// of the same name and time stamp, as a walk of the chain from its head does.
TEST_F(RegistryTest, ThousandsOfProgramsKeepTheirOrderAndTheNewestMatchIsFound) {
  configure({"RESULT out.qbr", "TIMESTAMP ON"});
  constexpr int kPrograms = 3000;
  const char* first_stamp = "20260101000000";
  const char* second_stamp = "20260202000000";
  auto file = [](const char* dir, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s/P%04d.so", dir, i);
    return std::string(name);
  };
  std::vector<Block> first(kPrograms), recompiled(kPrograms), grown(kPrograms);
  Addresses created;  // oldest first
  for (int i = 0; i < kPrograms; ++i) {
    first[i] = make_block(MODE_COUNTS, 2, first_stamp);
    enter_as(file("app/one", i), first[i]);
    created.push_back(first[i].record_address());
    if (i % 3 == 0) {
      Block namesake = make_block(MODE_COUNTS, 2, first_stamp);
      enter_as(file("srv/two", i), namesake);
      ASSERT_EQ(namesake.record_address(), first[i].record_address()) << i;
    }
    if (i % 5 == 0) {
      recompiled[i] = make_block(MODE_COUNTS, 2, second_stamp);
      enter_as(file("app/one", i), recompiled[i]);
      ASSERT_NE(recompiled[i].record_address(), first[i].record_address()) << i;
      created.push_back(recompiled[i].record_address());
    }
    if (i % 7 == 0) {
      grown[i] = make_block(MODE_COUNTS, 4, first_stamp);
      enter_as(file("app/one", i), grown[i]);
      ASSERT_NE(grown[i].record_address(), first[i].record_address()) << i;
      created.push_back(grown[i].record_address());
    }
  }
  EXPECT_EQ(registry_addresses(), Addresses(created.rbegin(), created.rend()));

  for (int i = 0; i < kPrograms; ++i) {
    EXPECT_EQ(call_count(first[i].record()), i % 3 == 0 ? 2u : 1u) << i;
    std::memcpy(state().program_key.data(), first[i].record().data(), PROGRAM_RECORD_SIZE);
    uint32_t newest = i % 7 == 0 ? grown[i].record_address() : first[i].record_address();
    ASSERT_EQ(find_program(), newest) << i;
    if (i % 5 != 0) continue;
    store_text(state().program_key, PR_TIMESTAMP, second_stamp);
    ASSERT_EQ(find_program(), recompiled[i].record_address()) << i;
  }

  // A miss leaves the last record visited in the work copy: the oldest.
  Block unknown = make_block(MODE_COUNTS, 2, first_stamp);
  enter_as("/app/one/NOSUCH.so", unknown);
  std::memcpy(state().program_key.data(), unknown.record().data(), PROGRAM_RECORD_SIZE);
  store_text(state().program_key, PR_FILE_NAME, "/app/one/NOSUCX.so");
  EXPECT_EQ(find_program(), 0u);
  EXPECT_EQ(load_text(state().work_copy, PR_FILE_NAME), load_text(first[0].record(), PR_FILE_NAME));

  // The end of a run empties the chain: the same program then gets a new record.
  state().registry_head = 0;
  Block next_run = make_block(MODE_COUNTS, 2, first_stamp);
  enter_as(file("app/one", 7), next_run);
  EXPECT_NE(next_run.record_address(), first[7].record_address());
  EXPECT_EQ(registry_addresses(), Addresses{next_run.record_address()});
}

// A program the host cancelled starts again from a zeroed block: its record is found
// again (Reload), with the counts of its earlier entries.
TEST_F(RegistryTest, CancelledProgramCalledAgainReloadsItsRecord) {
  configure({"RESULT out.qbr"});
  const void* module = load_program_module("CANC");
  Block before = make_block(MODE_COUNTS, 3);
  enter_from(module, before);
  before.buffer()[5] = 4;
  rt::host_cancel_program("CANC");
  Block after = make_block(MODE_COUNTS, 3);
  enter_from(module, after);
  EXPECT_EQ(after.record_address(), before.record_address());
  EXPECT_EQ(after.buffer()[5], 4);
  EXPECT_EQ(call_count(after.record()), 2u);
  EXPECT_EQ(registry_addresses().size(), 1u);
}

TEST_F(RegistryTest, DebugLinesNameEachRegistration) {
  configure({"RESULT out.qbr", "DEBUG YES", "TIMESTAMP OFF", "LOGNAME reg.log"});
  std::string long_name = "/app/" + std::string(70, 'd') + "/LONG.so";
  Block a = make_block(MODE_COUNTS, 1);
  enter_as(long_name, a);
  Block reloaded = make_block(MODE_COUNTS, 1);
  enter_as(long_name, reloaded);
  enter(a);

  std::string first60 = long_name.substr(0, 60);
  std::vector<std::string> expected = {
      "QUILBRANE Initialized, prog-id     1",
      "New program         " + first60,
      "Reload program      " + first60,
      "Old program         " + first60,
  };
  EXPECT_EQ(console, expected);
  EXPECT_EQ(read_lines("reg.log"), expected);
}

TEST_F(RegistryTest, NoProgramLinesWithoutDebug) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_COUNTS, 1);
  enter(a);
  enter(a);
  EXPECT_TRUE(console.empty());
}

TEST_F(RegistryTest, BackslashSeparatesOnSystemsOfTheOtherFamily) {
  // A system type below 128 sets the system-family flag, which file-name splitting gets.
  rt::services().os_info = [](uint8_t* block) {
    block[2] = 5;
    return rt::OK;
  };
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_COUNTS, 1);
  enter_as("C:\\apps\\PROGW.DLL", block);
  EXPECT_EQ(state().system_family_flag, 1);
  EXPECT_EQ(load_be16(block.record(), PR_NAME_START), 9);
  EXPECT_EQ(load_be16(block.record(), PR_NAME_LENGTH), 9);
}

class ScratchAreaTest : public CollectorTest {};

TEST_F(ScratchAreaTest, DisabledCollectorHandsOutOneGrowingScratchArea) {
  unconfigure();
  Block first = make_block(MODE_COUNTS, 10);  // 30 bytes
  enter(first);
  ASSERT_NE(first.buffer_address(), 0u);
  // The record address field still holds what the program put there (its mode byte).
  EXPECT_EQ(first.bytes[PCB_MODE], MODE_COUNTS);
  EXPECT_EQ(first.record_address(), MODE_COUNTS);

  Block smaller = make_block(MODE_BIT_MAP, 100);  // 14 bytes: the same area
  enter(smaller);
  EXPECT_EQ(smaller.buffer_address(), first.buffer_address());

  Block larger = make_block(MODE_CELLS, 50);  // 150 bytes: a new area
  enter(larger);
  EXPECT_NE(larger.buffer_address(), first.buffer_address());
  EXPECT_EQ(state().scratch_area_size, 150u);

  // The earlier area stays valid for the programs holding it.
  std::memset(first.buffer(), 0x5A, 30);
  std::memset(larger.buffer(), 0x5A, 150);
  EXPECT_EQ(state().registry_head, 0u);
  EXPECT_TRUE(console.empty());

  // Registered-looking entries of programs holding the area change nothing.
  Block before = first;
  enter(first);
  EXPECT_EQ(first.bytes, before.bytes);
}

TEST_F(ScratchAreaTest, DisabledCollectorAcceptsAnyVersionAndStaysDisabled) {
  unconfigure();
  // The first call is checked after start of run, which disables the collector; from
  // then on versions are not looked at.
  Block first = make_block(MODE_COUNTS, 2);
  enter(first);
  Block wrong_version = make_block(MODE_COUNTS, 2, DEFAULT_TIMESTAMP, 7);
  enter(wrong_version);
  EXPECT_NE(wrong_version.buffer_address(), 0u);
  EXPECT_EQ(state().config[config::CFG_DISABLED], 1);

  // A configuration that appears later is never read while the library stays loaded.
  configure({"RESULT out.qbr", "DEBUG YES"});
  Block later = make_block(MODE_COUNTS, 2);
  enter(later);
  EXPECT_EQ(later.buffer_address(), wrong_version.buffer_address());
  EXPECT_EQ(state().registry_head, 0u);
  EXPECT_EQ(state().first_call_flag, 0);
  EXPECT_TRUE(console.empty());
}

}  // namespace
}  // namespace qb::collector::testing

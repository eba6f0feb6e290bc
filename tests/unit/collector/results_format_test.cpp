// The results-file decoder and merge on bytes: header encoding, the checks of headers and
// entries against what a file really holds, executed counts and accumulation per mode.
#include "collector/results_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "collector_support.h"

namespace qb::collector {
namespace {

using testing::case_name;
using ByteVector = std::vector<uint8_t>;

// A consistent stored record: mode, item count, sizes from them, a name in the file name.
ByteVector make_record(uint8_t mode, uint32_t item_count, std::string_view file_name = "/x/A.so",
                       uint16_t name_start = 4, uint16_t name_length = 4) {
  // Every byte starts at zero, so the fields not set below, such as the call count and the
  // executed count, read as 0 until a test stores its own.
  ByteVector r(PROGRAM_RECORD_SIZE, 0);
  // The size is dereferenced unchecked, so callers must pass a mode and item count that have one.
  // Mode 2 takes three bytes an item: 10 items give 30, and with the 315 bytes of the record an
  // entry of 345.
  uint32_t buffer = *coverage_buffer_size(mode, item_count);
  // The stored length covers the record and its coverage buffer, but only the record's bytes are
  // returned. Tests that need data pass it separately.
  store_be32(r, PR_ALLOC_SIZE, PROGRAM_RECORD_SIZE + buffer);
  store_be32(r, PR_BUFFER_SIZE, buffer);
  store_be32(r, PR_ITEM_COUNT, item_count);
  r[PR_MODE] = mode;
  // The start is a column counted from 1, not an offset: in "/x/A.so" column 4 with length 4 is
  // "A.so". A start of 0 therefore locates no name, which several cases below rely on.
  store_be16(r, PR_NAME_START, name_start);
  store_be16(r, PR_NAME_LENGTH, name_length);
  store_be16(r, PR_FILE_NAME_LENGTH, static_cast<uint16_t>(file_name.size()));
  store_text(r, PR_TIMESTAMP, "20261222101500");
  store_text(r, PR_FILE_NAME, file_name);
  return r;
}

TEST(ResultsHeader, StoresEveryFieldBigEndianWithVersion2) {
  // Filled with 0xEE rather than zero, so a byte the writer skipped would show up in the
  // comparison, even where zero is expected.
  ByteVector header(RESULTS_HEADER_SIZE, 0xEE);
  // Each byte of the two numbers is different, so a swapped byte order or a field at the wrong
  // place cannot pass by chance.
  store_results_header(header, "261222", "15304567", 0x01020304, 0x0A0B);
  // Six date bytes and eight time bytes are followed by the end offset in four, the run count in
  // two and the version in two, 22 in all.
  ByteVector expected = {'2', '6', '1', '2',  '2',  '2',  '1',  '5',  '3',  '0',  '4',
                         '5', '6', '7', 0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x00, 0x02};
  EXPECT_EQ(header, expected);
  EXPECT_EQ(header_end_offset(header), 0x01020304u);
  EXPECT_EQ(header_run_count(header), 0x0A0Bu);
}

// One stored end offset set against the real size of the file. The expected values are the damage
// reported, the offset up to which entries may be read, and whether the file is to be begun as a
// new one.
struct HeaderCase {
  const char* what;
  uint64_t file_size;
  uint32_t end_offset;
  HeaderDamage damage;
  // Never below the 22 header bytes. An end offset past the file is cut to the file size (401 in a
  // file of 400 gives 400), and one below the header gives 22, which leaves no entries to read.
  uint32_t usable_end;
  // Apart from the damage, because an empty file is begun anew without being damaged, while a full
  // header with a bad end offset is damaged but not begun anew.
  bool start_anew;
};

class HeaderCheckTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCheckTest, JudgesHeaderAgainstFileSize) {
  const HeaderCase& c = GetParam();
  ByteVector header(RESULTS_HEADER_SIZE, 0);
  store_results_header(header, "261222", "15304567", c.end_offset, 7);
  // The header is built whole and then cut to what a file of this size could supply: 1 byte for a
  // size of 1, 22 for a size of 400. The check must cope with a view shorter than a header.
  size_t readable = std::min<uint64_t>(c.file_size, RESULTS_HEADER_SIZE);
  HeaderCheck check = check_results_header(ConstBytes(header.data(), readable), c.file_size);
  EXPECT_EQ(check.damage, c.damage) << c.what;
  EXPECT_EQ(check.usable_end, c.usable_end) << c.what;
  EXPECT_EQ(check.start_anew, c.start_anew) << c.what;
}

// The sizes lie on both sides of each limit: 21 and 22 bytes for the header, 400 and 401 for the
// end offset. An end before the end of the file, 337 of 400, is sound, and the bytes behind it do
// not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderCheckTest,
    ::testing::Values(
        HeaderCase{"empty file is new", 0, 0, HeaderDamage::none, 22, true},
        HeaderCase{"one byte left by a create", 1, 0, HeaderDamage::shorter_than_header, 22, true},
        HeaderCase{"one byte short", 21, 22, HeaderDamage::shorter_than_header, 22, true},
        HeaderCase{"header only", 22, 22, HeaderDamage::none, 22, false},
        HeaderCase{"end offset 0", 400, 0, HeaderDamage::end_offset_below_header, 22, false},
        HeaderCase{"end offset 21", 400, 21, HeaderDamage::end_offset_below_header, 22, false},
        HeaderCase{"end past file", 400, 401, HeaderDamage::end_offset_past_file, 400, false},
        HeaderCase{"end far past file", 22, 0xFFFFFFFF, HeaderDamage::end_offset_past_file, 22,
                   false},
        HeaderCase{"end before file end", 400, 337, HeaderDamage::none, 337, false},
        HeaderCase{"end at file end", 337, 337, HeaderDamage::none, 337, false}));

// Changes to a sound record of 10 items in mode 2, each meant to trip one check. The offsets stand
// for the entry's place in a file; no file is needed.
struct EntryCase {
  const char* what;
  uint32_t entry_offset;
  uint32_t usable_end;
  uint32_t alloc_size;  // 0: leave as made
  // Signed, so that -1 can mean no change while 0 stays a value to store, as the case with length
  // 1 does.
  int buffer_size;      // -1: leave as made
  uint16_t name_start;
  uint16_t name_length;
  EntryDamage damage;
};

// The cases sit on the edges of the checks. From offset 22 the 345 bytes end at 367, so a usable
// end of 366 is one short, and 336 leaves only 314 bytes, too few for the record. A length of
// 0xFFFFFFF0 added to 22 would wrap to 6 in 32 bits and seem to fit, yet it must count as running
// past the end. The name may reach column 265: start 256 with length 10 just fits, start 260 does
// not.
class EntryCheckTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryCheckTest, JudgesEntry) {
  const EntryCase& c = GetParam();
  ByteVector r = make_record(MODE_COUNTS, 10, "/x/A.so", c.name_start, c.name_length);
  // Overwritten after the record is made, so the sizes can contradict each other or the item
  // count. A length of 327 with a buffer of 12 agrees with itself, but 10 items need 30 bytes.
  if (c.alloc_size != 0) store_be32(r, PR_ALLOC_SIZE, c.alloc_size);
  if (c.buffer_size >= 0) store_be32(r, PR_BUFFER_SIZE, static_cast<uint32_t>(c.buffer_size));
  EXPECT_EQ(check_entry_record(r, c.entry_offset, c.usable_end), c.damage) << c.what;
}

// A mode-2 entry of 10 items is 345 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCheckTest,
    ::testing::Values(
        EntryCase{"sound", 22, 367, 0, -1, 4, 4, EntryDamage::none},
        EntryCase{"record does not fit", 22, 336, 0, -1, 4, 4, EntryDamage::record_past_end},
        EntryCase{"length 1", 22, 1000, 1, 0, 4, 4, EntryDamage::length_below_record},
        EntryCase{"length 314", 22, 1000, 314, -1, 4, 4, EntryDamage::length_below_record},
        EntryCase{"data runs past end", 22, 366, 0, -1, 4, 4, EntryDamage::runs_past_end},
        EntryCase{"length far past end", 22, 1000, 0xFFFFFFF0, -1, 4, 4,
                  EntryDamage::runs_past_end},
        EntryCase{"buffer size not length - 315", 22, 1000, 0, 29, 4, 4, EntryDamage::inconsistent},
        EntryCase{"sizes agree but not with mode and items", 22, 1000, 315 + 12, 12, 4, 4,
                  EntryDamage::inconsistent},
        EntryCase{"name start 0", 22, 1000, 0, -1, 0, 4, EntryDamage::inconsistent},
        EntryCase{"name runs past file name", 22, 1000, 0, -1, 260, 10, EntryDamage::inconsistent},
        EntryCase{"name ends at last column", 22, 1000, 0, -1, 256, 10, EntryDamage::none}));

// An item count of zero is valid and does not mean an empty entry in every mode: cells need no
// buffer, but a bit map still has two bytes. One byte less of room, 316, must be reported.
TEST(EntryCheck, ZeroItemEntriesAre315And317Bytes) {
  ByteVector cells = make_record(MODE_CELLS, 0);
  ByteVector bits = make_record(MODE_BIT_MAP, 0);
  EXPECT_EQ(load_be32(cells, PR_ALLOC_SIZE), 315u);
  EXPECT_EQ(load_be32(bits, PR_ALLOC_SIZE), 317u);
  EXPECT_EQ(check_entry_record(cells, 22, 22 + 315), EntryDamage::none);
  EXPECT_EQ(check_entry_record(bits, 22, 22 + 317), EntryDamage::none);
  EXPECT_EQ(check_entry_record(bits, 22, 22 + 316), EntryDamage::runs_past_end);
}

TEST(EntryRecordDecode, ReadsCallCountLittleEndianAndName) {
  ByteVector r = make_record(MODE_BIT_MAP, 17, "/dir/PROG.so", 6, 7);
  // The call count is the little-endian field among big-endian ones: bytes 01 02 read as 0x0201,
  // whereas the executed count below is stored with the high byte first.
  r[PR_CALL_COUNT] = 0x01;
  r[PR_CALL_COUNT + 1] = 0x02;
  store_be32(r, PR_ITEMS_EXECUTED, 5);
  EntryRecord d = decode_entry_record(r);
  EXPECT_EQ(d.call_count, 0x0201u);
  EXPECT_EQ(d.items_executed, 5u);
  EXPECT_EQ(d.buffer_size, 4u);
  EXPECT_EQ(d.program_name(), "PROG.so");
  // With start 0 the name cannot be located, so the decoder gives an empty name instead of reading
  // from the column before the field.
  store_be16(r, PR_NAME_START, 0);
  EXPECT_EQ(decode_entry_record(r).program_name(), "");
}

TEST(CountExecuted, BitMapCountsEveryBitSpareBitsIncluded) {
  // The set bits are 8, 1 and 1, which makes 10. The item count does not limit the sum; the bytes
  // passed in do.
  ByteVector data = {0xFF, 0x01, 0x80};  // 17 items: 2 full bytes + spare byte
  EXPECT_EQ(count_executed(MODE_BIT_MAP, 17, data), 10u);
  EXPECT_EQ(count_executed(MODE_BIT_MAP | 0x40, 17, data), 10u) << "high mode bits ignored";
}

TEST(CountExecuted, CellsCountNonZeroCellsUpToItemCount) {
  // Four cells of three bytes: 1, 0, 0x800000 and 0x000100. A cell counts once if any of its bytes
  // is set, so the first two cells give 1 and all four give 3. An item count of 100 must stop at
  // the twelve bytes there are.
  ByteVector data = {0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 1, 0};
  for (uint8_t mode : {MODE_CELLS, MODE_COUNTS, MODE_TRACE}) {
    EXPECT_EQ(count_executed(mode, 4, data), 3u) << int{mode};
    EXPECT_EQ(count_executed(mode, 2, data), 1u) << int{mode};
    EXPECT_EQ(count_executed(mode, 100, data), 3u) << "never beyond the data";
  }
}

// Item counts stop at 16777215, the most three bytes hold: 0x800000 twice is 0x1000000, whose low
// three bytes are zero, so wrapping would make a busy item look never executed. Call counts have
// all 32 bits and stop at UINT32_MAX.
TEST(Counts, SaturateInsteadOfWrapping) {
  EXPECT_EQ(add_counts(1, 2), 3u);
  EXPECT_EQ(add_counts(COUNT_LIMIT - 1, 1), COUNT_LIMIT);
  EXPECT_EQ(add_counts(COUNT_LIMIT, 1), COUNT_LIMIT);
  EXPECT_EQ(add_counts(0x800000, 0x800000), COUNT_LIMIT);
  EXPECT_EQ(add_call_counts(4, 5), 9u);
  EXPECT_EQ(add_call_counts(UINT32_MAX - 1, 1), UINT32_MAX);
  EXPECT_EQ(add_call_counts(UINT32_MAX, UINT32_MAX), UINT32_MAX);
}

// Both data vectors must have the buffer length that belongs to the mode and item count, for
// instance three bytes for a bit map of 9 items.
struct MergeCase {
  const char* what;
  uint8_t mode;
  uint32_t item_count;
  ByteVector run_data;
  ByteVector stored_data;
  ByteVector merged_data;
  // Counted over the merged data, not over this run's alone.
  uint32_t merged_executed;
};

class MergeEntryTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeEntryTest, AccumulatesByMode) {
  const MergeCase& c = GetParam();
  ByteVector record = make_record(c.mode, c.item_count);
  ByteVector stored = make_record(c.mode, c.item_count);
  store_le32(record, PR_CALL_COUNT, 2);
  // Larger than three bytes can hold, so the sum 0x01000005 also shows that call counts are not
  // held at the limit for item counts.
  store_le32(stored, PR_CALL_COUNT, 0x01000003);
  // A copy, because the merge writes its result over this run's data and the parameter is shared
  // and constant.
  ByteVector data = c.run_data;
  ASSERT_EQ(merge_entry(record, data, stored, c.stored_data), MergeOutcome::merged);
  EXPECT_EQ(data, c.merged_data) << c.what;
  EXPECT_EQ(load_le32(record, PR_CALL_COUNT), 0x01000005u) << "call counts add up";
  EXPECT_EQ(load_be32(record, PR_ITEMS_EXECUTED), c.merged_executed) << c.what;
}

// The end of run's sweep gives the same record and data, into another area, with this
// run's own count besides.
TEST_P(MergeEntryTest, IntoAnotherAreaGivesTheSameAndThisRunsCount) {
  const MergeCase& c = GetParam();
  ByteVector record = make_record(c.mode, c.item_count);
  ByteVector stored = make_record(c.mode, c.item_count);
  store_le32(record, PR_CALL_COUNT, 2);
  store_le32(stored, PR_CALL_COUNT, 0x01000003);
  // The 0xEE filling would remain visible wherever the merge left a byte of the output unwritten,
  // also in the modes that only keep this run's data.
  ByteVector out(c.run_data.size(), 0xEE);
  uint32_t run_executed = 0;
  ASSERT_EQ(merge_entry_into(record, c.run_data, stored, c.stored_data, out, &run_executed),
            MergeOutcome::merged);
  EXPECT_EQ(out, c.merged_data) << c.what;
  // Taken from the data before merging. In the bit map case this run has 2 bits set, while the
  // record gets 3 for the merged map.
  EXPECT_EQ(run_executed, count_executed(c.mode, c.item_count, c.run_data)) << c.what;
  EXPECT_EQ(load_le32(record, PR_CALL_COUNT), 0x01000005u);
  EXPECT_EQ(load_be32(record, PR_ITEMS_EXECUTED), c.merged_executed) << c.what;
  // One item more is enough for a mismatch. The output must then keep the result of the first
  // merge, so the comparison has to come before any writing.
  ByteVector other = make_record(c.mode, c.item_count + 1);
  ByteVector untouched = out;
  EXPECT_EQ(merge_entry_into(record, c.run_data, other, c.stored_data, out, &run_executed),
            MergeOutcome::mismatch);
  EXPECT_EQ(out, untouched);
}

// The values exercise carries and limits: 0x1234FF plus 1 gives 0x123500 across two bytes, and
// 0xFFFFFE plus 5 stays at 0xFFFFFF. Modes 0 and 3 drop the stored cells, so the 4 in the second
// cell of the mode 0 case is gone and only one item counts as executed.
INSTANTIATE_TEST_SUITE_P(Modes, MergeEntryTest,
                         ::testing::Values(MergeCase{"bit map ORed",
                                                     MODE_BIT_MAP,
                                                     9,
                                                     {0x81, 0x00, 0x00},
                                                     {0x01, 0x01, 0x00},
                                                     {0x81, 0x01, 0x00},
                                                     3},
                                           MergeCase{"counts added",
                                                     MODE_COUNTS,
                                                     3,
                                                     {0, 0, 2, 0, 0, 0, 0x12, 0x34, 0xFF},
                                                     {0, 0, 5, 0, 0, 0, 0x00, 0x00, 0x01},
                                                     {0, 0, 7, 0, 0, 0, 0x12, 0x35, 0x00},
                                                     2},
                                           MergeCase{"counts held at 16777215",
                                                     MODE_COUNTS,
                                                     2,
                                                     {0xFF, 0xFF, 0xFE, 0x80, 0, 0},
                                                     {0, 0, 5, 0x80, 0, 0},
                                                     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                     2},
                                           MergeCase{"stored count alone",
                                                     MODE_COUNTS,
                                                     2,
                                                     {0, 0, 0, 0, 0, 0},
                                                     {0, 0, 0, 0, 0, 9},
                                                     {0, 0, 0, 0, 0, 9},
                                                     1},
                                           MergeCase{"mode 0 keeps this run",
                                                     MODE_CELLS,
                                                     2,
                                                     {0, 0, 1, 0, 0, 0},
                                                     {0, 0, 1, 0, 0, 4},
                                                     {0, 0, 1, 0, 0, 0},
                                                     1},
                                           MergeCase{"mode 3 keeps this run",
                                                     MODE_TRACE,
                                                     2,
                                                     {0, 0, 0, 0, 0, 0},
                                                     {9, 9, 9, 9, 9, 9},
                                                     {0, 0, 0, 0, 0, 0},
                                                     0}));

// Programs match only if the item count and the whole mode byte agree. Bit maps of 16 and 17 items
// both take four bytes, so the length alone cannot tell them apart, and the high mode bits that
// counting ignores do matter here.
TEST(MergeEntry, MismatchChangesNothing) {
  struct {
    const char* what;
    uint8_t stored_mode;
    uint32_t stored_items;
  } cases[] = {{"other item count, same length", MODE_BIT_MAP, 16},
               {"other high mode bits", MODE_BIT_MAP | 0x80, 17},
               {"other counting mode", MODE_COUNTS, 17}};
  for (const auto& c : cases) {
    ByteVector record = make_record(MODE_BIT_MAP, 17);
    store_le32(record, PR_CALL_COUNT, 1);
    ByteVector stored = make_record(c.stored_mode, c.stored_items);
    store_le32(stored, PR_CALL_COUNT, 50);
    ByteVector data = {0x01, 0x00, 0x00, 0x00};
    // All bits set, so even a partial merge would change the data. The length follows the stored
    // record: 51 bytes for 17 items in mode 2, against 4 for this run.
    ByteVector stored_data(load_be32(stored, PR_BUFFER_SIZE), 0xFF);
    ByteVector record_before = record;
    EXPECT_TRUE(program_mismatch(record, stored)) << c.what;
    EXPECT_EQ(merge_entry(record, data, stored, stored_data), MergeOutcome::mismatch) << c.what;
    // The whole record is compared, so the call count must still be 1 and not 51.
    EXPECT_EQ(record, record_before) << c.what;
    EXPECT_EQ(data, (ByteVector{0x01, 0x00, 0x00, 0x00})) << c.what;
  }
}

// One side of a same-program comparison: where the program name lies in the file name.
struct NamedRecord {
  std::string file_name;
  uint16_t name_start;
  uint16_t name_length;
  // The same stamp make_record stores, so cases that name none have equal time stamps.
  const char* timestamp = "20261222101500";
  // Bytes that follow the record where it lies (in the registry, its coverage buffer).
  std::string after_record = "";
};

// The two records differ in the field under test; the name is found by start and length, so
// directories and quotes around it do not count.
struct SameProgramCase {
  const char* what;
  NamedRecord a;
  NamedRecord b;
  bool compare_timestamps;
  bool same;
};

class SameProgramTest : public ::testing::TestWithParam<SameProgramCase> {};

TEST_P(SameProgramTest, ComparesNameBytesAndTimeStampOnlyWhenAsked) {
  const SameProgramCase& c = GetParam();
  auto record_of = [](const NamedRecord& n) {
    ByteVector r = make_record(MODE_COUNTS, 3, n.file_name, n.name_start, n.name_length);
    store_text(r, PR_TIMESTAMP, n.timestamp);
    // Makes the vector longer than a record, as in memory where other bytes follow. The comparison
    // must stop at the end of the file name field and not take these bytes for part of a name.
    r.insert(r.end(), n.after_record.begin(), n.after_record.end());
    return r;
  };
  ByteVector a = record_of(c.a);
  ByteVector b = record_of(c.b);
  EXPECT_EQ(same_program(a, b, c.compare_timestamps), c.same) << c.what;
  // The answer must not depend on the order of the records, which matters where only one of them
  // has a name that can be located.
  EXPECT_EQ(same_program(b, a, c.compare_timestamps), c.same) << c.what << " (other way round)";
  // SameProgramAs is built from one record and then applied to the other. It must agree with
  // same_program whichever side supplies the key, including a key whose name cannot be located.
  EXPECT_EQ(SameProgramAs(b, c.compare_timestamps)(a), c.same) << c.what << " (key worked out)";
  EXPECT_EQ(SameProgramAs(a, c.compare_timestamps)(b), c.same) << c.what << " (key worked out)";
}

// With 261 filler characters the name takes columns 262 to 265. A start of 263 with length 4 would
// need column 266 and so counts as not located.
const std::string FULL_FIELD = std::string(261, 'd') + "A.so";  // the name ends in column 265

INSTANTIATE_TEST_SUITE_P(
    Cases, SameProgramTest,
    ::testing::Values(
        SameProgramCase{"one name", {"/x/A.so", 4, 4}, {"/x/A.so", 4, 4}, true, true},
        SameProgramCase{"other directory", {"/x/A.so", 4, 4}, {"/lib/dir/A.so", 10, 4}, true, true},
        SameProgramCase{"case counts", {"/x/A.so", 4, 4}, {"/x/a.so", 4, 4}, false, false},
        SameProgramCase{"other extension", {"/x/A.so", 4, 4}, {"/x/A.sp", 4, 4}, false, false},
        SameProgramCase{
            "one name the start of the other", {"/x/A.so", 4, 3}, {"/x/A.so", 4, 4}, false, false},
        SameProgramCase{
            "closing quote outside the name", {"\"/x/A.so\"", 5, 4}, {"/y/A.so", 4, 4}, true, true},
        SameProgramCase{"directories differ, names at other starts equal",
                        {"/aa/B.so", 5, 4},
                        {"/a/B.so", 4, 4},
                        false,
                        true},
        SameProgramCase{"time stamps differ and count",
                        {"/x/A.so", 4, 4, "20260101000000"},
                        {"/x/A.so", 4, 4, "20260202000000"},
                        true,
                        false},
        SameProgramCase{"time stamps differ, not compared",
                        {"/x/A.so", 4, 4, "20260101000000"},
                        {"/x/A.so", 4, 4, "20260202000000"},
                        false,
                        true},
        SameProgramCase{"name ending in the field's last column",
                        {FULL_FIELD, 262, 4},
                        {"/x/A.so", 4, 4},
                        true,
                        true},
        // Records whose name cannot be located name no program, even when their bytes
        // are alike.
        SameProgramCase{
            "name running past the field", {FULL_FIELD, 263, 4}, {FULL_FIELD, 263, 4}, true, false},
        SameProgramCase{"name start 0", {"/x/A.so", 0, 4}, {"/x/A.so", 0, 4}, true, false},
        // Unlocated names must not be compared at all: the bytes before the field, or the
        // coverage buffer after the record, would pass for a name.
        SameProgramCase{"name start 0 beside the bytes before the field",
                        {std::string("\0/x/", 4), 1, 4},
                        {"/x/A.so", 0, 4},
                        false,
                        false},
        SameProgramCase{"name start 0 beside a name of the record's first bytes",
                        {std::string(4, '\0'), 1, 4},
                        {"/x/A.so", 0, 4},
                        false,
                        false},
        SameProgramCase{"name running into the buffer behind the record",
                        {"/x/.soX", 4, 4},
                        {FULL_FIELD, 263, 4, "20261222101500", "X"},
                        false,
                        false},
        SameProgramCase{"one side unlocated", {"/x/A.so", 4, 4}, {"/x/A.so", 300, 4}, true, false}),
    [](const ::testing::TestParamInfo<SameProgramCase>& info) {
      // Googletest accepts only letters, digits and underscores in these names and needs them
      // unique, so the descriptions pass through case_name and must still differ afterwards.
      return case_name(info.param.what);
    });
}  // namespace
}  // namespace qb::collector

// Copybook markers that do not fit the program: of the wrong counting mode, or with a
// number outside 1 to the block count, they record nothing and leave the program's
// record and the neighbouring cells as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_fixture.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using MarkerTest = CobolTest;

// Offsets of a results-file entry that the test reads.
constexpr size_t HEADER_SIZE = 22;
constexpr size_t RECORD_SIZE = 315;
constexpr size_t ALLOC_SIZE_AT = 4;
constexpr size_t ITEM_COUNT_AT = 12;
constexpr size_t ITEMS_EXECUTED_AT = 16;
constexpr size_t MODE_AT = 25;
constexpr size_t FILE_NAME_AT = 50;
constexpr size_t FILE_NAME_WIDTH = 265;

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct StoredEntry {
  std::string file_name;  // the whole field, padding included
  uint8_t mode = 0;
  uint32_t items = 0;
  uint32_t executed = 0;
  std::vector<uint8_t> data;
};

// The entries of a results file, in file order.
std::vector<StoredEntry> entries_of(const std::vector<uint8_t>& file) {
  std::vector<StoredEntry> entries;
  if (file.size() < HEADER_SIZE) return entries;
  size_t end = be32(file, 14);
  for (size_t at = HEADER_SIZE; at + RECORD_SIZE <= end && end <= file.size();) {
    uint32_t length = be32(file, at + ALLOC_SIZE_AT);
    if (length < RECORD_SIZE || at + length > end) break;
    StoredEntry e;
    e.file_name.assign(file.begin() + at + FILE_NAME_AT,
                       file.begin() + at + FILE_NAME_AT + FILE_NAME_WIDTH);
    e.mode = file[at + MODE_AT];
    e.items = be32(file, at + ITEM_COUNT_AT);
    e.executed = be32(file, at + ITEMS_EXECUTED_AT);
    e.data.assign(file.begin() + at + RECORD_SIZE, file.begin() + at + length);
    entries.push_back(e);
    at += length;
  }
  return entries;
}

TEST_F(MarkerTest, MarkersThatDoNotFitTheProgramRecordNothing) {
  std::string results = box().path("marks.qbr");
  std::string ini = box().write_ini("qb.ini", {"RESULT " + results, "ECHOLOG OFF"});
  Launch launch;
  launch.program = box().bin() + "/e2mark";
  launch.cwd = box().dir();
  launch.environment["COB_LIBRARY_PATH"] = box().bin();
  launch.environment["QUILBRANE"] = ini;
  Finished f = run(launch);
  ASSERT_EQ(f.exit_status, 0) << f.out << f.err;
  EXPECT_EQ(f.signal, 0);

  std::vector<StoredEntry> entries = entries_of(read_bytes(results));
  ASSERT_EQ(entries.size(), 2u);
  // Each program's entry by its file name, padded with spaces: the record before the
  // buffer is as registered.
  auto entry_of = [&](const std::string& module) -> const StoredEntry& {
    std::string name = box().bin() + "/" + module;
    name.resize(FILE_NAME_WIDTH, ' ');
    for (const StoredEntry& e : entries) {
      if (e.file_name == name) return e;
    }
    ADD_FAILURE() << "no entry with the file name " << name;
    return entries[0];
  };
  const StoredEntry& bits = entry_of("E2WRBIT.so");
  const StoredEntry& counts = entry_of("E2WRCNT.so");

  // Bit map of 24 blocks (5 bytes): only block 3. A counts marker here added 1 to the
  // 3-byte cell over the first three bytes (setting block 24), and the bit marker for
  // block 0 set block 2.
  EXPECT_EQ(bits.mode, 1);
  EXPECT_EQ(bits.items, 24u);
  EXPECT_EQ(bits.data, (std::vector<uint8_t>{0x20, 0, 0, 0, 0}));
  EXPECT_EQ(bits.executed, 1u);

  // Counts of 4 blocks: block 2 once. A bit marker here made block 1's count 8388608;
  // block 0 (a number held in a field) added 1 to the last bytes of the record.
  EXPECT_EQ(counts.mode, 2);
  EXPECT_EQ(counts.items, 4u);
  EXPECT_EQ(counts.data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(counts.executed, 1u);

  // A trace marker in a bit-map program reports nothing.
  EXPECT_FALSE(exists(box().path("trace.out")));
}

}  // namespace
}  // namespace qb::e2e

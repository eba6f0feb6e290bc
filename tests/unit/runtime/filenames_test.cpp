// Split and join of file names through the 24-byte block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

// Checks splitting a file name into directory, base and extension, and joining the parts again,
// through a block of 16-bit big-endian fields. Block prepares valid lengths and gives access to
// single fields by offset. Split writes the position and length of each part into the block, and
// join reads those same fields, so the round trip can hand one block from the first call to the
// second. Positions count from 1, and a part that is absent has length 0.
struct Block {
  uint8_t bytes[SJ_BLOCK_SIZE] = {};
  // The block states its own size and the sizes of both name buffers, which the services check or
  // keep to. A flag1 of 1 makes the backslash a separator besides the slash.
  explicit Block(uint8_t flag1 = 0, uint16_t split_length = 265, uint16_t join_length = 265) {
    store_be16(b(), SJ_LENGTH, SJ_BLOCK_SIZE);
    bytes[SJ_FLAG1] = flag1;
    store_be16(b(), SJ_SPLIT_BUFFER_LENGTH, split_length);
    store_be16(b(), SJ_JOIN_BUFFER_LENGTH, join_length);
  }
  // A view of the struct's own bytes, so what set() writes is what the service sees, and get()
  // reads what the service left there.
  Bytes b() { return Bytes(bytes, SJ_BLOCK_SIZE); }
  uint16_t get(size_t field) { return load_be16(b(), field); }
  void set(size_t field, uint16_t value) { store_be16(b(), field, value); }
};

struct SplitCase {
  const char* label;
  std::string name;
  uint8_t flag1;
  std::string path, base, extension;
  // Characters the name takes up in the field, dots and quotes included: "out." counts 4 although
  // its parts hold 3.
  uint16_t total;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

// The parts are read back through the positions the block reports, as callers do.
TEST_P(Split, ReportsPositionsAndLengthsOfEachPart) {
  const SplitCase& c = GetParam();
  // Blanks fill the field to the 265 characters that the block announces by default.
  std::string field = c.name + std::string(265 - c.name.size(), ' ');
  Block block(c.flag1);
  ASSERT_EQ(split_filename(block.bytes, field.data()), OK);
  // Turns a position counted from 1 into a string index. In /usr/lib/prog.so the base starts at
  // position 10, index 9. With length 0 the position is not looked at.
  auto part = [&](size_t offset, size_t length) {
    uint16_t n = block.get(length);
    return n == 0 ? std::string() : field.substr(block.get(offset) - 1u, n);
  };
  EXPECT_EQ(part(SJ_PATH_OFFSET, SJ_PATH_LENGTH), c.path);
  EXPECT_EQ(part(SJ_BASE_OFFSET, SJ_BASE_LENGTH), c.base);
  EXPECT_EQ(part(SJ_EXT_OFFSET, SJ_EXT_LENGTH), c.extension);
  EXPECT_EQ(block.get(SJ_TOTAL_LENGTH), c.total);
}

// A leading dot belongs to the base, so .qzcobolrc has no extension. An unquoted name ends at the
// first blank. Quotes are left out of the parts but counted in the total: 18 characters between
// two quotes make 20.
INSTANTIATE_TEST_SUITE_P(
    Names, Split,
    ::testing::Values(
        SplitCase{"Plain", "prog.so", 0, "", "prog", "so", 7},
        SplitCase{"WithDirectory", "/usr/lib/prog.so", 0, "/usr/lib/", "prog", "so", 16},
        SplitCase{"WithoutExtension", "results/run-????", 0, "results/", "run-????", "", 16},
        SplitCase{"LastDotMakesExtension", "arch.tar.gz", 0, "", "arch.tar", "gz", 11},
        SplitCase{"DotInDirectoryOnly", "dir.d/file", 0, "dir.d/", "file", "", 10},
        SplitCase{"TrailingDot", "out.", 0, "", "out", "", 4},
        SplitCase{"DotFile", ".qzcobolrc", 0, "", ".qzcobolrc", "", 10},
        SplitCase{"DotFileInDirectory", "$HOME/.qzcobolrc", 0, "$HOME/", ".qzcobolrc", "", 16},
        SplitCase{"DotFileWithExtension", ".profile.bak", 0, "", ".profile", "bak", 12},
        SplitCase{"TrailingSeparator", "results/", 0, "results/", "", "", 8},
        SplitCase{"EndsAtFirstBlank", "a.qbr ACCUMULATE", 0, "", "a", "qbr", 5},
        SplitCase{"QuotedWithBlanks", "\"/my dir/my prog.so\"", 0, "/my dir/", "my prog", "so", 20},
        SplitCase{"QuotedNoDirectory", "\"prog.int\"", 0, "", "prog", "int", 10},
        SplitCase{"QuoteNeverClosed", "\"/a b/prog.so", 0, "/a b/", "prog", "so", 13},
        SplitCase{"EndsInQuoteUnquoted", "prog.so\"", 0, "", "prog", "so\"", 8},
        SplitCase{"BackslashSeparatesWithFlag1", "C:\\cob\\prog.int", 1, "C:\\cob\\", "prog", "int",
                  15},
        SplitCase{"BackslashIsTextWithFlag0", "C:\\cob\\prog.int", 0, "", "C:\\cob\\prog", "int",
                  15},
        SplitCase{"MixedSeparatorsFlag1", "a\\b/c\\d.e", 1, "a\\b/c\\", "d", "e", 9},
        SplitCase{"MixedSeparatorsFlag0", "a\\b/c\\d.e", 0, "a\\b/", "c\\d", "e", 9},
        SplitCase{"Blank", "", 0, "", "", "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SplitBlock, SplitLooksOnlyAtTheGivenLength) {
  const char name[] = "prog.sox";
  // With a length of 7 the final x is out of reach, so the extension is "so" and not "sox".
  Block block(0, 7);
  ASSERT_EQ(split_filename(block.bytes, name), OK);
  EXPECT_EQ(block.get(SJ_EXT_LENGTH), 2u);
  EXPECT_EQ(block.get(SJ_TOTAL_LENGTH), 7u);
}

TEST(SplitBlock, BlockTooShortIsRefused) {
  Block block;
  // 20 is less than the 24 bytes the fields need.
  block.set(SJ_LENGTH, 20);
  EXPECT_EQ(split_filename(block.bytes, "a.b"), BAD_PARAMETER);
  EXPECT_EQ(split_filename(nullptr, "a.b"), BAD_PARAMETER);
}

struct JoinCase {
  const char* label;
  std::string path, base, extension;
  uint8_t flag1;
  std::string joined;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, BuildsDirectoryBaseDotExtension) {
  const JoinCase& c = GetParam();
  Block block(c.flag1);
  // Each part sits in a buffer of its own here, so each starts at position 1, and the length alone
  // says where it ends.
  block.set(SJ_PATH_OFFSET, 1);
  block.set(SJ_PATH_LENGTH, static_cast<uint16_t>(c.path.size()));
  block.set(SJ_BASE_OFFSET, 1);
  block.set(SJ_BASE_LENGTH, static_cast<uint16_t>(c.base.size()));
  block.set(SJ_EXT_OFFSET, 1);
  block.set(SJ_EXT_LENGTH, static_cast<uint16_t>(c.extension.size()));
  // Filled with # so that the comparison shows whether join blanks the rest of the buffer.
  std::string result(265, '#');
  ASSERT_EQ(join_filename(block.bytes, result.data(), c.path.c_str(), c.base.c_str(),
                          c.extension.c_str()),
            OK);
  EXPECT_EQ(result, c.joined + std::string(265 - c.joined.size(), ' '));
  // Quotes that join adds are counted: /my dir/ with a.b has 11 characters, 13 once quoted.
  EXPECT_EQ(block.get(SJ_TOTAL_LENGTH), c.joined.size());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Join,
    ::testing::Values(
        JoinCase{"All", "results/", "run-01", "qbr", 0, "results/run-01.qbr"},
        JoinCase{"SeparatorAdded", "$COBDIR", "qz", "ini", 0, "$COBDIR/qz.ini"},
        JoinCase{"NoDirectory", "", "name", "", 0, "name"},
        JoinCase{"TemporaryExtension", "/etc/", "qzcobolrc", "$$$", 0, "/etc/qzcobolrc.$$$"},
        JoinCase{"BlanksAreQuoted", "/my dir/", "a", "b", 0, "\"/my dir/a.b\""},
        JoinCase{"BackslashEndsDirectoryWithFlag1", "C:\\d\\", "p", "int", 1, "C:\\d\\p.int"},
        JoinCase{"BackslashIsTextWithFlag0", "C:\\d\\", "p", "", 0, "C:\\d\\/p"},
        JoinCase{"DirectoryOnly", "results/", "", "", 0, "results/"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JoinBlock, ResultTooLongForTheBufferIsRefusedAndLeftAlone) {
  // The join buffer is 8 long, while the parts need 8 + 4 = 12.
  Block block(0, 265, 8);
  block.set(SJ_PATH_OFFSET, 1);
  block.set(SJ_PATH_LENGTH, 8);
  block.set(SJ_BASE_OFFSET, 1);
  block.set(SJ_BASE_LENGTH, 4);
  block.set(SJ_EXT_OFFSET, 1);
  block.set(SJ_EXT_LENGTH, 0);
  char result[8];
  std::memset(result, '#', sizeof result);
  EXPECT_EQ(join_filename(block.bytes, result, "results/", "name", ""), BAD_PARAMETER);
  // The array has no terminating zero, so the length is given.
  EXPECT_EQ(std::string(result, 8), "########");
}

// What split gives, join puts back together (the registry and run naming rely on it).
TEST(SplitJoin, RoundTrip) {
  for (std::string name : {"results/run-0001.qbr", "/a/b/c.d", "plain", ".rc", "\"/x y/z.q\""}) {
    std::string field = name + std::string(265 - name.size(), ' ');
    Block block;
    ASSERT_EQ(split_filename(block.bytes, field.data()), OK);
    std::string result(265, ' ');
    // The same field serves as source for the three parts, because split reported its positions
    // relative to that one field. The quotes are not among the parts; join adds them again because
    // of the blank.
    ASSERT_EQ(join_filename(block.bytes, result.data(), field.data(), field.data(), field.data()),
              OK);
    EXPECT_EQ(result, field) << name;
  }
}

}  // namespace
}  // namespace qb::rt

// Decoding of trace files: headers of even and odd name lengths, values (FF FF among
// them), several programs, and damaged files.
#include "trace_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector/entries.h"
#include "collector/trace.h"
#include "qbr_support.h"

namespace qb::qbr {
namespace {

using Bytes8 = std::vector<uint8_t>;

// A header record as the collector writes it: FF FF, high byte of the length, the name,
// then FF up to an even length.
Bytes8 header(const std::string& name) {
  Bytes8 b{0xFF, 0xFF, static_cast<uint8_t>(name.size() >> 8)};
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), name.size() % 2 == 0 ? 3 : 4, 0xFF);
  return b;
}
Bytes8 value(uint16_t v) {  // native order, as the caller held it
  Bytes8 b(2);
  store_native16(b, 0, v);
  return b;
}
Bytes8 cat(std::initializer_list<Bytes8> parts) {
  Bytes8 all;
  for (const Bytes8& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TraceHeaderTest, LengthsFollowTheNameParity) {
  // 40 characters: 46 bytes ending in three FF; 41 characters: 48 bytes ending in four.
  EXPECT_EQ(header(std::string(40, 'a')).size(), 46u);
  EXPECT_EQ(header(std::string(41, 'a')).size(), 48u);
  for (size_t length : {40, 41}) {
    TraceContents t = decode_trace(cat({header(std::string(length, 'a')), value(7)}));
    ASSERT_EQ(t.error, "") << length;
    ASSERT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(t.segments[0].file_name, std::string(length, 'a'));
    EXPECT_EQ(t.segments[0].values, std::vector<uint16_t>{7});
  }
}

TEST(TraceDecodeTest, SegmentsInFileOrderWithTheirValues) {
  Bytes8 file = cat({header("/app/PROGA.so"), value(1), value(0xFFFF), value(2),
                     header("/app/PROGB.so"), header("/app/PROGA.so"), value(3)});
  TraceContents t = decode_trace(file);
  ASSERT_EQ(t.error, "");
  ASSERT_EQ(t.segments.size(), 3u);
  EXPECT_EQ(t.segments[0].file_name, "/app/PROGA.so");
  // A value FF FF followed by an ordinary value is a value, not a header.
  EXPECT_EQ(t.segments[0].values, (std::vector<uint16_t>{1, 0xFFFF, 2}));
  EXPECT_EQ(t.segments[1].file_name, "/app/PROGB.so");
  EXPECT_TRUE(t.segments[1].values.empty());
  EXPECT_EQ(t.segments[2].header_offset,
            header("/app/PROGA.so").size() + 6 + header("/app/PROGB.so").size());
  EXPECT_EQ(t.segments[2].values, std::vector<uint16_t>{3});
}

TEST(TraceDecodeTest, ValueFFFFAtTheEndOfTheFile) {
  TraceContents t = decode_trace(cat({header("P.so"), value(0xFFFF)}));
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.segments[0].values, std::vector<uint16_t>{0xFFFF});
}

struct DamagedTrace {
  const char* label;
  Bytes8 bytes;
  const char* error;
};

class DamagedTraceTest : public ::testing::TestWithParam<DamagedTrace> {};

TEST_P(DamagedTraceTest, SaysWhereAndWhat) {
  TraceContents t = decode_trace(GetParam().bytes);
  EXPECT_EQ(t.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTraceTest,
    ::testing::Values(
        DamagedTrace{"empty", {}, "the file is empty (0 bytes)"},
        // A run that ended before its first header leaves only the created first byte.
        DamagedTrace{"created only", {0x00}, "offset 0: 1 byte left over, a value takes 2"},
        DamagedTrace{"no header", cat({value(5), header("P.so")}),
                     "offset 0: the file does not start with a header record"},
        DamagedTrace{"odd tail", cat({header("P.so"), value(5), {0x01}}),
                     "offset 12: 1 byte left over, a value takes 2"},
        DamagedTrace{"header cut in the name", cat({header("P.so"), {0xFF, 0xFF, 0x00, 'Q'}}),
                     "offset 10: header record is cut short by the end of the file"},
        DamagedTrace{"header cut in the trailer",
                     cat({header("P.so"), {0xFF, 0xFF, 0x00, 'Q', '.', 0xFF}}),
                     "offset 10: header record is cut short by the end of the file"}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// The command: one line per header, its values indented below it.
class TraceCommandTest : public testing::QbrTest {};

TEST_F(TraceCommandTest, PrintsHeadersAndValues) {
  Bytes8 file =
      cat({header("/app/PROGA.so"), value(1), value(300), header("/app/B.so"), value(65535)});
  write_file("trace.out", std::string(file.begin(), file.end()));
  testing::QbrOutcome o = qbr({"trace", "trace.out"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "/app/PROGA.so\n  1\n  300\n/app/B.so\n  65535\n");
  EXPECT_EQ(o.err, "");
}

// A trace written by a real run: two trace-mode programs taking turns, a value FF FF
// among them, and a name of odd length.
TEST_F(TraceCommandTest, FileWrittenByARun) {
  configure({"RESULT one.qbr"});
  collector::testing::Block a = collector::testing::make_block(collector::MODE_TRACE, 2);
  collector::testing::Block b = collector::testing::make_block(collector::MODE_TRACE, 2);
  enter_as("/app/bin/PROGA.so", a);
  enter_as("/app/bin/PRGB.so", b);
  auto trace = [](collector::testing::Block& block, uint16_t v) {
    uint8_t value[2];
    store_native16(Bytes(value), 0, v);
    collector::trace_value(block.data(), value);
  };
  trace(a, 1);
  trace(a, 0xFFFF);
  trace(b, 2);
  trace(a, 3);
  collector::exit_entry();

  testing::QbrOutcome o = qbr({"trace", "trace.out"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Each registration of a trace-mode program writes its header; each switch of program
  // writes the header of the program whose value follows.
  EXPECT_EQ(o.out,
            "/app/bin/PROGA.so\n"
            "/app/bin/PRGB.so\n"
            "/app/bin/PROGA.so\n"
            "  1\n"
            "  65535\n"
            "/app/bin/PRGB.so\n"
            "  2\n"
            "/app/bin/PROGA.so\n"
            "  3\n");
}

TEST_F(TraceCommandTest, DamagedFileGivesOneLineAndStatus1) {
  write_file("trace.out", std::string("\x05\x00\x06", 3));
  testing::QbrOutcome o = qbr({"trace", "trace.out"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "qbr: trace.out: offset 0: the file does not start with a header record\n");
  o = qbr({"trace", "absent.out"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "qbr: absent.out: cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace qb::qbr

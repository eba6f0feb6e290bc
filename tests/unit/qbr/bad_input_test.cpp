// Damaged and foreign input: every command names the file and what is wrong in one line,
// exits with status 1 and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "collector/program_record.h"
#include "collector/results_header.h"
#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_COUNTS;
using ByteVector = std::vector<uint8_t>;

// The damage done to a sound file of two entries: PROGB (bit map, 10 items) at offset 22,
// 318 bytes long, and PROGA (counts, 3 items) at offset 340, 324 bytes long; end 664.
struct BadInputCase {
  const char* label;
  std::function<void(ByteVector&)> damage;
  const char* message;
};

constexpr size_t SECOND_ENTRY = 340;

class BadInputTest : public QbrTest, public ::testing::WithParamInterface<BadInputCase> {
 protected:
  void SetUp() override {
    QbrTest::SetUp();
    configure({"RESULT good.qbr"});
    run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}}},
                  {"/app/bin/PROGB.so", MODE_BIT_MAP, 10, {{2, 1}}}});
    sound_ = read_bytes("good.qbr");
    ASSERT_EQ(sound_.size(), 664u);
    ASSERT_EQ(load_be32(sound_, SECOND_ENTRY + collector::PR_ALLOC_SIZE), 324u);
  }
  ByteVector sound_;
};

TEST_P(BadInputTest, EveryCommandRefusesTheFile) {
  ByteVector bytes = sound_;
  GetParam().damage(bytes);
  write_file("bad.qbr", std::string(bytes.begin(), bytes.end()));
  const std::string expected = std::string("qbr: bad.qbr: ") + GetParam().message + "\n";

  const std::vector<std::vector<std::string>> commands = {
      {"summary", "bad.qbr"},
      {"summary", "good.qbr", "bad.qbr"},
      {"show", "bad.qbr"},
      {"export", "bad.qbr"},
      {"export", "--format", "csv", "good.qbr", "bad.qbr"},
      {"merge", "-o", "out.qbr", "bad.qbr"},
      {"merge", "-o", "out.qbr", "good.qbr", "bad.qbr"},
  };
  for (const auto& command : commands) {
    QbrOutcome o = qbr(command);
    EXPECT_EQ(o.status, 1) << command[0];
    EXPECT_EQ(o.err, expected) << command[0];
    EXPECT_EQ(o.out, "") << command[0];
    EXPECT_FALSE(file_exists("out.qbr")) << command[0];
  }
  // The inputs are only read.
  EXPECT_EQ(read_bytes("bad.qbr"), bytes);
  EXPECT_EQ(read_bytes("good.qbr"), sound_);
}

void set_be32(ByteVector& b, size_t offset, uint32_t value) { store_be32(b, offset, value); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"empty", [](ByteVector& b) { b.clear(); }, "file is empty (0 bytes)"},
        // A run that ended between creating the file and writing its header.
        BadInputCase{"first_byte_only", [](ByteVector& b) { b.resize(1); },
                     "file of 1 byte is shorter than the 22-byte header"},
        BadInputCase{"cut_in_the_header", [](ByteVector& b) { b.resize(10); },
                     "file of 10 bytes is shorter than the 22-byte header"},
        BadInputCase{"truncated", [](ByteVector& b) { b.resize(400); },
                     "header: end offset 664 is past the end of the file (400 bytes)"},
        BadInputCase{"not_a_results_file",
                     [](ByteVector& b) {
                       std::string text = "[QUILBRANE]\nRESULT results/run-??\n";
                       b.assign(text.begin(), text.end());
                     },
                     "not a results file: the header's run date and time are not digits"},
        BadInputCase{"end_offset_below_header",
                     [](ByteVector& b) { set_be32(b, collector::RH_END_OFFSET, 10); },
                     "header: end offset 10 is below the header size 22"},
        BadInputCase{
            "entry_length_below_record",
            [](ByteVector& b) { set_be32(b, SECOND_ENTRY + collector::PR_ALLOC_SIZE, 12); },
            "entry at offset 340: length 12 is below the record size 315"},
        BadInputCase{"entry_runs_past_the_end",
                     [](ByteVector& b) { set_be32(b, 22 + collector::PR_ALLOC_SIZE, 5000); },
                     "entry at offset 22: length 5000 runs past the end offset 664"},
        BadInputCase{"record_cut_by_the_end_offset",
                     [](ByteVector& b) { set_be32(b, collector::RH_END_OFFSET, 440); },
                     "entry at offset 340: only 100 bytes remain before the end offset 440, "
                     "below the record size 315"},
        BadInputCase{"buffer_size_not_of_the_mode",
                     [](ByteVector& b) { b[SECOND_ENTRY + collector::PR_MODE] = MODE_BIT_MAP; },
                     "entry at offset 340: buffer size 9 does not fit mode 1 with 3 items"},
        BadInputCase{"length_and_buffer_size_disagree",
                     [](ByteVector& b) { set_be32(b, 22 + collector::PR_BUFFER_SIZE, 4); },
                     "entry at offset 22: length 318 disagrees with buffer size 4 (the length "
                     "is 315 + the buffer size)"}),
    [](const auto& info) { return std::string(info.param.label); });

class UnreadableInputTest : public QbrTest {};

TEST_F(UnreadableInputTest, MissingFileAndDirectory) {
  std::filesystem::create_directory(path("folder.qbr"));
  struct Case {
    const char* name;
    const char* message;
  };
  for (Case c : {Case{"absent.qbr", "cannot open: No such file or directory"},
                 Case{"folder.qbr", "is a directory"}}) {
    for (const char* command : {"summary", "show", "export"}) {
      QbrOutcome o = qbr({command, c.name});
      EXPECT_EQ(o.status, 1) << command;
      EXPECT_EQ(o.err, std::string("qbr: ") + c.name + ": " + c.message + "\n") << command;
    }
    QbrOutcome o = qbr({"merge", "-o", "out.qbr", c.name});
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(file_exists("out.qbr"));
  }
}

}  // namespace
}  // namespace qb::qbr::testing

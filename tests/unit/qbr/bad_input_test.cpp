// Damaged and foreign input. With --strict every command names the file and what is
// wrong in one line, exits with status 1 and writes nothing. Without it a damaged file is
// salvaged as an accumulating run salvages it: the readable entries are used, and one
// warning per dropped part names it; only a file without a readable header is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "collector/program_record.h"
#include "collector/results_header.h"
#include "qbr_support.h"
#include "results_input.h"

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
  // Salvaging: false when even a salvage refuses the file; else the warnings (after
  // "qbr: warning: bad.qbr: ") and the programs that remain, in file order.
  bool salvaged = false;
  std::vector<std::string> warnings = {};
  std::vector<std::string> kept = {};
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
      {"summary", "--per-file", "good.qbr", "bad.qbr"},
      {"show", "bad.qbr"},
      {"export", "bad.qbr"},
      {"export", "--format", "csv", "good.qbr", "bad.qbr"},
      {"merge", "-o", "out.qbr", "bad.qbr"},
      {"merge", "-o", "out.qbr", "good.qbr", "bad.qbr"},
  };
  // A file a salvage cannot read is refused either way; a salvageable one with --strict.
  std::vector<bool> strict_ways = {true};
  if (!GetParam().salvaged) strict_ways.push_back(false);
  for (bool strict : strict_ways) {
    for (auto command : commands) {
      if (strict) command.insert(command.begin() + 1, "--strict");
      QbrOutcome o = qbr(command);
      EXPECT_EQ(o.status, 1) << command[0] << " strict " << strict;
      EXPECT_EQ(o.err, expected) << command[0] << " strict " << strict;
      EXPECT_EQ(o.out, "") << command[0] << " strict " << strict;
      EXPECT_FALSE(file_exists("out.qbr")) << command[0] << " strict " << strict;
    }
  }
  // The inputs are only read.
  EXPECT_EQ(read_bytes("bad.qbr"), bytes);
  EXPECT_EQ(read_bytes("good.qbr"), sound_);
}

TEST_P(BadInputTest, SalvageKeepsTheReadableEntriesAndNamesWhatWasDropped) {
  if (!GetParam().salvaged) GTEST_SKIP() << "no salvage for this damage";
  ByteVector bytes = sound_;
  GetParam().damage(bytes);
  write_file("bad.qbr", std::string(bytes.begin(), bytes.end()));
  std::string warnings;
  for (const std::string& w : GetParam().warnings) warnings += "qbr: warning: bad.qbr: " + w + "\n";

  for (const char* command : {"summary", "show", "export"}) {
    QbrOutcome o = qbr({command, "bad.qbr"});
    EXPECT_EQ(o.status, 0) << command << ": " << o.err;
    EXPECT_EQ(o.err, warnings) << command;
    // show lists nothing when no entry remains; the others always write their frame.
    if (std::string(command) != "show" || !GetParam().kept.empty()) {
      EXPECT_FALSE(o.out.empty()) << command;
    }
  }
  // What remains is what the merge writes: a sound file of the kept entries alone.
  QbrOutcome merged = qbr({"merge", "-o", "out.qbr", "bad.qbr"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, warnings);
  ResultsFile out;
  ASSERT_EQ(load_results(path("out.qbr"), &out), "");
  std::vector<std::string> names;
  for (const EntryView& e : out.entries) names.emplace_back(e.fields.program_name());
  EXPECT_EQ(names, GetParam().kept);
  EXPECT_EQ(out.run_count, 1);
  // The kept entries are those of the sound file, unchanged.
  ResultsFile good;
  ASSERT_EQ(load_results(path("good.qbr"), &good), "");
  for (const EntryView& e : out.entries) {
    for (const EntryView& g : good.entries) {
      if (g.fields.program_name() != e.fields.program_name()) continue;
      EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), g.data.begin(), g.data.end()));
      EXPECT_EQ(e.fields.call_count, g.fields.call_count);
    }
  }
  EXPECT_EQ(read_bytes("bad.qbr"), bytes);
}

void set_be32(ByteVector& b, size_t offset, uint32_t value) { store_be32(b, offset, value); }
void set_be16(ByteVector& b, size_t offset, uint16_t value) { store_be16(b, offset, value); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"empty", [](ByteVector& b) { b.clear(); }, "file is empty (0 bytes)"},
        // A run that ended between creating the file and writing its header.
        BadInputCase{"first_byte_only", [](ByteVector& b) { b.resize(1); },
                     "file of 1 byte is shorter than the 22-byte header"},
        BadInputCase{"cut_in_the_header", [](ByteVector& b) { b.resize(10); },
                     "file of 10 bytes is shorter than the 22-byte header"},
        BadInputCase{"truncated",
                     [](ByteVector& b) { b.resize(400); },
                     "header: end offset 664 is past the end of the file (400 bytes)",
                     true,
                     {"header: end offset 664 is past the end of the file (400 bytes); only the "
                      "entries within the file are read",
                      "entry at offset 340: only 60 bytes remain before the end offset 400, "
                      "below the record size 315; dropped with the rest (60 bytes)"},
                     {"PROGB.so"}},
        BadInputCase{"not_a_results_file",
                     [](ByteVector& b) {
                       std::string text = "[QUILBRANE]\nRESULT results/run-??\n";
                       b.assign(text.begin(), text.end());
                     },
                     "not a results file: the header's run date and time are not digits"},
        BadInputCase{"end_offset_below_header",
                     [](ByteVector& b) { set_be32(b, collector::RH_END_OFFSET, 10); },
                     "header: end offset 10 is below the header size 22",
                     true,
                     {"header: end offset 10 is below the header size 22; no entry can be "
                      "found, all dropped"},
                     {}},
        BadInputCase{
            "entry_length_below_record",
            [](ByteVector& b) { set_be32(b, SECOND_ENTRY + collector::PR_ALLOC_SIZE, 12); },
            "entry at offset 340: length 12 is below the record size 315",
            true,
            {"entry at offset 340: length 12 is below the record size 315; dropped with the "
             "rest (324 bytes)"},
            {"PROGB.so"}},
        // No entry can be followed from the header: a run refuses such a file as no
        // results file, and so does a salvage.
        BadInputCase{"entry_runs_past_the_end",
                     [](ByteVector& b) { set_be32(b, 22 + collector::PR_ALLOC_SIZE, 5000); },
                     "entry at offset 22: length 5000 runs past the end offset 664"},
        BadInputCase{"unknown_format_version",
                     [](ByteVector& b) { set_be16(b, collector::RH_VERSION, 0); },
                     "not a results file: format version 0"},
        BadInputCase{"record_cut_by_the_end_offset",
                     [](ByteVector& b) { set_be32(b, collector::RH_END_OFFSET, 440); },
                     "entry at offset 340: only 100 bytes remain before the end offset 440, "
                     "below the record size 315",
                     true,
                     {"entry at offset 340: only 100 bytes remain before the end offset 440, "
                      "below the record size 315; dropped with the rest (100 bytes)"},
                     {"PROGB.so"}},
        BadInputCase{"buffer_size_not_of_the_mode",
                     [](ByteVector& b) { b[SECOND_ENTRY + collector::PR_MODE] = MODE_BIT_MAP; },
                     "entry at offset 340: buffer size 9 does not fit mode 1 with 3 items",
                     true,
                     {"entry at offset 340: buffer size 9 does not fit mode 1 with 3 items; "
                      "skipped (324 bytes)"},
                     {"PROGB.so"}},
        BadInputCase{"length_and_buffer_size_disagree",
                     [](ByteVector& b) { set_be32(b, 22 + collector::PR_BUFFER_SIZE, 4); },
                     "entry at offset 22: length 318 disagrees with buffer size 4 (the length "
                     "is 315 + the buffer size)",
                     true,
                     {"entry at offset 22: length 318 disagrees with buffer size 4 (the length "
                      "is 315 + the buffer size); skipped (318 bytes)"},
                     {"PROGA.so"}}),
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

// qbr merge against the collector's own accumulation: per-process files merged equal the
// file that accumulating the same runs gives; self-merges double; mismatches are kept
// apart; the output is a results file the collector accumulates into afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "collector/program_record.h"
#include "collector/results_header.h"
#include "qbr_support.h"
#include "results_input.h"

namespace qb::qbr::testing {
namespace {

using collector::COUNT_LIMIT;
using collector::MODE_BIT_MAP;
using collector::MODE_CELLS;
using collector::MODE_COUNTS;
using collector::MODE_TRACE;
using collector::PROGRAM_RECORD_SIZE;

ResultsFile load(const std::string& path) {
  ResultsFile file;
  std::string problem = load_results(path, &file);
  EXPECT_EQ(problem, "");
  return file;
}

const EntryView* find(const ResultsFile& file, std::string_view program) {
  for (const EntryView& e : file.entries) {
    if (e.fields.program_name() == program) return &e;
  }
  ADD_FAILURE() << program << " not in " << file.path;
  return nullptr;
}

// Entry records and data of two files, entry by entry. PR-NEXT, the writing process's
// in-memory link, carries no meaning in a file and is left out.
void expect_same_entries(const ResultsFile& a, const ResultsFile& b) {
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const EntryView& x = a.entries[i];
    const EntryView& y = b.entries[i];
    SCOPED_TRACE(std::string(x.fields.program_name()) + " / " +
                 std::string(y.fields.program_name()));
    EXPECT_EQ(x.offset, y.offset);
    EXPECT_TRUE(std::equal(x.record.begin() + collector::PR_ALLOC_SIZE, x.record.end(),
                           y.record.begin() + collector::PR_ALLOC_SIZE, y.record.end()));
    EXPECT_TRUE(std::equal(x.data.begin(), x.data.end(), y.data.begin(), y.data.end()));
  }
}

class MergeTest : public QbrTest {
 protected:
  // Three runs: programs in every counting mode, some in one run only, one count that
  // reaches the 3-byte limit (2 + 16777210 + 10).
  std::vector<std::vector<ProgramRun>> three_runs() {
    return {
        {{"/app/bin/PROGA.so", MODE_COUNTS, 5, {{1, 2}, {3, 1}}},
         {"/app/bin/PROGB.so", MODE_BIT_MAP, 9, {{1, 1}, {9, 1}}},
         {"/app/bin/PROGC.so", MODE_CELLS, 3, {{2, 7}}},
         {"/app/bin/PROGT.so", MODE_TRACE, 2, {{1, 1}}}},
        {{"/app/bin/PROGA.so", MODE_COUNTS, 5, {{1, 16777210}, {2, 1}}, 3},
         {"/app/bin/PROGD.so", MODE_COUNTS, 2, {{2, 1}}},
         {"/app/bin/PROGC.so", MODE_CELLS, 3, {{3, 1}}}},
        {{"/app/bin/PROGB.so", MODE_BIT_MAP, 9, {{2, 1}, {5, 1}}},
         {"/app/bin/PROGA.so", MODE_COUNTS, 5, {{1, 10}}},
         {"/app/bin/PROGT.so", MODE_TRACE, 2, {{2, 1}}}},
    };
  }

  // Each run once into its own per-process file and once accumulated into all.qbr.
  void run_both_ways(const std::vector<std::vector<ProgramRun>>& runs) {
    for (size_t i = 0; i < runs.size(); ++i) {
      set_time(10 + static_cast<int>(i), 0);
      process_id = 101 + static_cast<uint32_t>(i);
      configure({"RESULT run-<PID>.qbr"});
      run_programs(runs[i]);
      configure({"RESULT all.qbr ACCUMULATE"});
      run_programs(runs[i]);
    }
  }
};

TEST_F(MergeTest, PerProcessFilesMergeIntoWhatAccumulationWrites) {
  run_both_ways(three_runs());
  // Given out of time order: the merge takes them by their header date and time.
  QbrOutcome o = qbr({"merge", "-o", "merged.qbr", "run-103.qbr", "run-101.qbr", "run-102.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "merged 3 files into merged.qbr: 5 entries, 3 runs\n");

  ResultsFile merged = load("merged.qbr");
  ResultsFile accumulated = load("all.qbr");
  EXPECT_EQ(merged.bytes.size(), accumulated.bytes.size());
  EXPECT_TRUE(
      std::equal(merged.bytes.begin(), merged.bytes.begin() + 22, accumulated.bytes.begin()))
      << "headers differ";
  expect_same_entries(merged, accumulated);

  // And what both hold is what the rules say.
  EXPECT_EQ(merged.run_count, 3);
  EXPECT_EQ(merged.run_time.substr(0, 4), "1200");
  const EntryView* a = find(merged, "PROGA.so");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fields.call_count, 1u + 3u + 1u);
  EXPECT_EQ(load_be24(a->data, 0), COUNT_LIMIT);  // held, not wrapped
  EXPECT_EQ(load_be24(a->data, 3), 1u);
  EXPECT_EQ(load_be24(a->data, 6), 1u);
  EXPECT_EQ(a->fields.items_executed, 3u);
  const EntryView* b = find(merged, "PROGB.so");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data[0], 0xC8);  // items 1, 2, 5
  EXPECT_EQ(b->data[1], 0x80);  // item 9
  EXPECT_EQ(b->fields.items_executed, 4u);
  const EntryView* c = find(merged, "PROGC.so");
  ASSERT_NE(c, nullptr);  // mode 0: the latest run's cells only (run 2)
  EXPECT_EQ(load_be24(c->data, 3), 0u);
  EXPECT_EQ(load_be24(c->data, 6), 1u);
  EXPECT_EQ(c->fields.call_count, 2u);
  const EntryView* t = find(merged, "PROGT.so");
  ASSERT_NE(t, nullptr);  // mode 3: run 3's cells only
  EXPECT_EQ(load_be24(t->data, 0), 0u);
  EXPECT_EQ(load_be24(t->data, 3), 1u);
}

TEST_F(MergeTest, TheCollectorAccumulatesIntoTheMergedFile) {
  run_both_ways(three_runs());
  ASSERT_EQ(qbr({"merge", "-o", "merged.qbr", "run-101.qbr", "run-102.qbr", "run-103.qbr"}).status,
            0);
  set_time(13, 0);
  configure({"RESULT merged.qbr ACCUMULATE"});
  run_programs({{"/app/bin/PROGD.so", MODE_COUNTS, 2, {{1, 4}}}});
  ResultsFile after = load("merged.qbr");
  EXPECT_EQ(after.run_count, 4);
  EXPECT_EQ(after.entries.size(), 5u);
  const EntryView* d = find(after, "PROGD.so");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(load_be24(d->data, 0), 4u);
  EXPECT_EQ(load_be24(d->data, 3), 1u);
  EXPECT_EQ(d->fields.call_count, 2u);
}

TEST_F(MergeTest, FileMergedWithItselfDoublesCountsAndCalls) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}, {3, 1}}, 2},
                {"/app/bin/PROGB.so", MODE_BIT_MAP, 10, {{2, 1}}}});
  QbrOutcome o = qbr({"merge", "-o", "double.qbr", "one.qbr", "one.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  ResultsFile one = load("one.qbr");
  ResultsFile twice = load("double.qbr");
  EXPECT_EQ(twice.run_count, 2);
  ASSERT_EQ(twice.entries.size(), one.entries.size());
  const EntryView* a = find(twice, "PROGA.so");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fields.call_count, 4u);
  EXPECT_EQ(load_be24(a->data, 0), 10u);
  EXPECT_EQ(load_be24(a->data, 3), 0u);
  EXPECT_EQ(load_be24(a->data, 6), 2u);
  const EntryView* b = find(twice, "PROGB.so");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->fields.call_count, 2u);
  EXPECT_TRUE(std::equal(b->data.begin(), b->data.end(), find(one, "PROGB.so")->data.begin()));
  EXPECT_EQ(b->fields.items_executed, 1u);
}

TEST_F(MergeTest, MismatchingProgramsAreReportedAndKeptApart) {
  process_id = 201;
  configure({"RESULT run-<PID>.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 1}}},
                {"/app/bin/PROGB.so", MODE_COUNTS, 2, {{1, 1}}}});
  set_time(16, 0);
  process_id = 202;
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{4, 9}}},
                {"/app/bin/PROGB.so", MODE_COUNTS, 2, {{2, 1}}}});

  QbrOutcome o = qbr({"merge", "-o", "merged.qbr", "run-201.qbr", "run-202.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "qbr: PROGA.so in run-202.qbr (mode 2, 4 items) differs from the entry before it "
            "(mode 2, 3 items): can't accumulate, kept apart\n");
  ResultsFile merged = load("merged.qbr");
  ASSERT_EQ(merged.entries.size(), 3u);
  // The earlier entry keeps its place and data; the mismatching one is appended.
  EXPECT_EQ(merged.entries[0].fields.program_name(), "PROGB.so");
  EXPECT_EQ(merged.entries[0].fields.call_count, 2u);
  EXPECT_EQ(merged.entries[1].fields.program_name(), "PROGA.so");
  EXPECT_EQ(merged.entries[1].fields.item_count, 3u);
  EXPECT_EQ(load_be24(merged.entries[1].data, 0), 1u);
  EXPECT_EQ(merged.entries[2].fields.program_name(), "PROGA.so");
  EXPECT_EQ(merged.entries[2].fields.item_count, 4u);
  EXPECT_EQ(load_be24(merged.entries[2].data, 9), 9u);
}

TEST_F(MergeTest, TimeStampsTellProgramsApartUnlessIgnored) {
  process_id = 301;
  configure({"RESULT run-<PID>.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}, 1, "20260101000000"}});
  set_time(16, 0);
  process_id = 302;
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 2}}, 1, "20260202000000"}});

  ASSERT_EQ(qbr({"merge", "-o", "apart.qbr", "run-301.qbr", "run-302.qbr"}).status, 0);
  EXPECT_EQ(load("apart.qbr").entries.size(), 2u);
  QbrOutcome o =
      qbr({"merge", "--ignore-timestamps", "-o", "one.qbr", "run-301.qbr", "run-302.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  ResultsFile one = load("one.qbr");
  ASSERT_EQ(one.entries.size(), 1u);
  EXPECT_EQ(load_be24(one.entries[0].data, 0), 3u);
  // The later input's record is the one kept, as at end of run.
  EXPECT_EQ(one.entries[0].fields.timestamp, "20260202000000");
}

// Which entries of two per-process files are one program: the name without its
// directory, byte for byte, and the time stamp unless ignored. A later file may hold two
// entries of one name (a program recompiled during its run); a stored entry is merged with
// the first of them that is the same program, not merely the first of that name.
struct MergedEntry {
  std::string program;
  std::string timestamp;
  uint32_t first_count;  // item 1
  bool operator==(const MergedEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MergedEntry& e) {
  return out << e.program << " " << e.timestamp << " " << e.first_count;
}

struct MatchCase {
  const char* name;
  std::vector<ProgramRun> earlier;
  std::vector<ProgramRun> later;  // registered in this order, so stored newest first
  bool ignore_timestamps;
  std::vector<MergedEntry> expected;
};

class MergeMatchTest : public MergeTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MergeMatchTest, EntriesOfOneProgramAreAccumulated) {
  const MatchCase& c = GetParam();
  configure({"RESULT run-<PID>.qbr"});
  set_time(10, 0);
  process_id = 401;
  run_programs(c.earlier);
  set_time(11, 0);
  process_id = 402;
  run_programs(c.later);

  std::vector<std::string> args = {"merge", "-o", "out.qbr", "run-401.qbr", "run-402.qbr"};
  if (c.ignore_timestamps) args.insert(args.begin() + 1, "--ignore-timestamps");
  QbrOutcome o = qbr(args);
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<MergedEntry> got;
  for (const EntryView& e : load("out.qbr").entries) {
    got.push_back({std::string(e.fields.program_name()), std::string(e.fields.timestamp),
                   load_be24(e.data, 0)});
  }
  EXPECT_EQ(got, c.expected);
}

constexpr const char* STAMP_1 = "20260101000000";
constexpr const char* STAMP_2 = "20260202000000";

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeMatchTest,
    ::testing::Values(MatchCase{"OtherDirectorySameProgram",
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}, 1, STAMP_1}},
                                {{"/other/dir/PROGA.so", MODE_COUNTS, 2, {{1, 2}}, 1, STAMP_1}},
                                false,
                                {{"PROGA.so", STAMP_1, 3}}},
                      MatchCase{"CaseCounts",
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}, 1, STAMP_1}},
                                {{"/app/bin/proga.so", MODE_COUNTS, 2, {{1, 2}}, 1, STAMP_1}},
                                false,
                                {{"PROGA.so", STAMP_1, 1}, {"proga.so", STAMP_1, 2}}},
                      MatchCase{"NamesakeWithTheSameTimeStamp",
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}, 1, STAMP_1}},
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 2}}, 1, STAMP_1},
                                 {"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 5}}, 1, STAMP_2}},
                                false,
                                {{"PROGA.so", STAMP_1, 3}, {"PROGA.so", STAMP_2, 5}}},
                      MatchCase{"TimeStampsIgnoredFirstNamesake",
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}, 1, STAMP_1}},
                                {{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 2}}, 1, STAMP_1},
                                 {"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 5}}, 1, STAMP_2}},
                                true,
                                {{"PROGA.so", STAMP_2, 6}, {"PROGA.so", STAMP_1, 2}}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(MergeTest, InputsOnlyReadAndOutputReplacedWhole) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}}}});
  std::vector<uint8_t> input = read_bytes("one.qbr");
  write_file("out.qbr", "an older file in the way");
  ASSERT_EQ(qbr({"merge", "-o", "out.qbr", "one.qbr"}).status, 0);
  EXPECT_EQ(read_bytes("one.qbr"), input);
  // One input: the same entries, written anew.
  EXPECT_EQ(read_bytes("out.qbr"), input);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u) << "quilbrane.ini, one.qbr, out.qbr and no temporary file";
}

// An output that is one of the inputs would lose that input's runs (a merge of a file with
// itself doubles it): refused before anything is read, whether the output names the input
// as written, by another path, or through a symbolic or hard link.
TEST_F(MergeTest, OutputThatIsAnInputIsRefusedAndLeftAsItWas) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}}}});
  configure({"RESULT two.qbr"});
  run_programs({{"/app/bin/PROGB.so", MODE_COUNTS, 2, {{2, 1}}}});
  std::vector<uint8_t> one = read_bytes("one.qbr");
  std::filesystem::create_symlink(path("one.qbr"), path("link.qbr"));
  std::filesystem::create_hard_link(path("one.qbr"), path("hard.qbr"));
  std::filesystem::create_directory(path("sub"));

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string tail = "; merging into it would replace its runs: name another output file\n";
  for (const Case& c : {
           Case{{"-o", "one.qbr", "one.qbr", "one.qbr"},
                "qbr: the output one.qbr is the input one.qbr" + tail},
           Case{{"-o", "one.qbr", "two.qbr", "one.qbr"},
                "qbr: the output one.qbr is the input one.qbr" + tail},
           Case{{"-o", "sub/../one.qbr", "two.qbr", "one.qbr"},
                "qbr: the output sub/../one.qbr is the input one.qbr (the same file)" + tail},
           Case{{"-o", "link.qbr", "two.qbr", "one.qbr"},
                "qbr: the output link.qbr is the input one.qbr (the same file)" + tail},
           Case{{"-o", "one.qbr", "link.qbr"},
                "qbr: the output one.qbr is the input link.qbr (the same file)" + tail},
           Case{{"-o", "hard.qbr", "one.qbr", "two.qbr"},
                "qbr: the output hard.qbr is the input one.qbr (the same file)" + tail},
       }) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    QbrOutcome o = qbr(args);
    EXPECT_EQ(o.status, 1) << c.args[1];
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(read_bytes("one.qbr"), one) << c.args[1];
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.qbr")));
  }
  // Another output is written as usual.
  ASSERT_EQ(qbr({"merge", "-o", "both.qbr", "one.qbr", "link.qbr"}).status, 0);
  EXPECT_EQ(load_be24(load(path("both.qbr")).entries[0].data, 0), 10u);
}

// An output that is a link to a file (not an input) is written where it leads: the
// link stays, and the file it names holds the merge.
TEST_F(MergeTest, OutputThroughALinkIsWrittenWhereItLeads) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}}}});
  std::filesystem::create_directory(path("shared"));
  write_file("shared/team.qbr", "");
  std::filesystem::create_symlink(path("shared/team.qbr"), path("team-link.qbr"));
  std::filesystem::create_directory_symlink(path("shared"), path("shared-link"));
  for (const char* output : {"team-link.qbr", "shared-link/team.qbr"}) {
    QbrOutcome o = qbr({"merge", "-o", output, "one.qbr"});
    ASSERT_EQ(o.status, 0) << output << ": " << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(path("team-link.qbr"))) << output;
    EXPECT_TRUE(std::filesystem::is_symlink(path("shared-link"))) << output;
    EXPECT_EQ(read_bytes("shared/team.qbr"), read_bytes("one.qbr")) << output;
    write_file("shared/team.qbr", "");
  }
}

TEST_F(MergeTest, OutputThatCannotBeWrittenLeavesNothing) {
  configure({"RESULT one.qbr"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 3, {{1, 5}}}});
  QbrOutcome o = qbr({"merge", "-o", "nodir/out.qbr", "one.qbr"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "qbr: nodir/out.qbr: cannot create a temporary file beside it: No such file or "
            "directory\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(file_exists("nodir"));
}

}  // namespace
}  // namespace qb::qbr::testing

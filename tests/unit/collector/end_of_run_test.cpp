// End-of-run processing over a results file that already holds entries: program
// mismatches of the same and of another length, time-stamp matching and the date-mismatch
// line, two stored entries of one program, entries of 0 items, damaged files, the release
// of programs the run-time no longer holds, and the return to the initial state.
#include "collector/end_of_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/entries.h"
#include "collector/registry.h"
#include "collector/results_header.h"
#include "collector/state.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives the end of a run against a prepared res.qbr and checks what is left in the file and what
// was printed. A typical test writes the file, configures, runs a program, clears the console and
// calls exit_entry, then walks the stored entries back. The console must be cleared after the
// program has run and before exit_entry, because program_lines counts its lines from the start of
// the end-of-run output. The later tests check memory release and the state left for a following
// run.
const std::string NO_TIMESTAMP(14, ' ');
constexpr std::string_view MISMATCH = "QUILBRANE: Program Mismatch: can't accumulate";
constexpr std::string_view DATE_MISMATCH =
    "Date mismatch on above program - accumulation may be inaccurate";

// Shared by the parameterized suites below, which derive from it to reuse the file and console
// helpers.
class EndOfRunTest : public CollectorTest {
 protected:
  // Entries as stored, with the writer's link cleared.
  std::vector<ByteVector> entries_without_links() {
    std::vector<ByteVector> result;
    for (StoredEntry& e : walk_entries(read_bytes("res.qbr"))) {
      // The link takes the first four bytes of an entry; with them zeroed, whole entries can be
      // compared with what entry_bytes builds.
      std::fill_n(e.bytes.begin(), 4, 0);
      result.push_back(e.bytes);
    }
    return result;
  }
  std::vector<std::string> program_lines() {
    // Skips the six lines printed ahead of the program lines, so the console must hold at least
    // six lines when this is called.
    return std::vector<std::string>(console.begin() + 6, console.end());
  }
};

// One bit set among 8 items. The 3-byte map makes the entry 315 + 3 = 318 bytes long, so an entry
// stored after it in the file starts at offset 22 + 318 = 340, the offset named in the damage
// notes below.
EntryFields stored_b() {
  EntryFields fields;
  fields.file_name = "/app/bin/PROGB.so";
  fields.mode = MODE_BIT_MAP;
  fields.item_count = 8;
  fields.items_executed = 1;
  fields.call_count = 2;
  fields.data = {0x10, 0, 0};
  return fields;
}
// PROGB does not run in these tests, so its line has stored totals and no figures for this run: 8
// items, 2 calls, 1 executed, 7 not executed, 1 / 8 = 12.5%.
const std::string PROGB_LINE = columns(
    {{1, "PROGB.so"}, {20, "    8"}, {49, "    2"}, {55, "    1"}, {61, "    7"}, {68, " 12.5%"}});

// The new entry can take the old one's place because both have the same length, which leaves
// PROGB's entry where it was.
TEST_F(EndOfRunTest, SameLengthMismatchReplacesTheEntryInPlace) {
  // Bit map of 16 items stored, 17 now: both 4-byte maps, one entry length.
  ByteVector stored = entry_bytes({.mode = MODE_BIT_MAP,
                                   .item_count = 16,
                                   .items_executed = 16,
                                   .call_count = 9,
                                   .timestamp = NO_TIMESTAMP,
                                   .data = {0xFF, 0xFF, 0, 0}});
  write_file("res.qbr", as_string(results_bytes(1, {stored, entry_bytes(stored_b())})));
  // With time stamps off the run's stamp is blank, like the stored one, so the mismatch comes from
  // the item count alone and no date line is expected.
  configure({"RESULT res.qbr ACCUMULATE", "TIMESTAMP OFF"});
  run_program("/app/bin/PROGA.so", MODE_BIT_MAP, 17, {0x01, 0, 0, 0});
  clear_console();
  exit_entry();

  // Nothing of the old entry is added in: the call count is 1, not 10, and the 16 old bits are
  // gone.
  EXPECT_THAT(entries_without_links(), ElementsAre(entry_bytes({.mode = MODE_BIT_MAP,
                                                                .item_count = 17,
                                                                .items_executed = 1,
                                                                .call_count = 1,
                                                                .timestamp = NO_TIMESTAMP,
                                                                .data = {0x01, 0, 0, 0}}),
                                                   entry_bytes(stored_b())));
  // Percentages are cut, not rounded: 1 / 17 is 5.88% and prints as 5.8%. The totals use the
  // replaced figures, 17 + 8 = 25 items with 1 + 1 = 2 executed.
  EXPECT_THAT(
      program_lines(),
      ElementsAre(
          MISMATCH,
          columns({{20, "   17"}, {49, "    1"}, {55, "    1"}, {61, "   16"}, {68, "  5.8%"}}),
          PROGB_LINE,
          columns({{1, "All programs"}, {20, "   25"}, {55, "    2"}, {68, "  8.0%"}})));
}

// Two counted items take 6 bytes and three take 9, so this run's entry does not fit in the stored
// one's place without moving PROGB's.
TEST_F(EndOfRunTest, MismatchOfAnotherLengthKeepsTheStoredEntryAndAppendsThisRun) {
  ByteVector stored = entry_bytes({.mode = MODE_COUNTS,
                                   .item_count = 2,
                                   .items_executed = 1,
                                   .call_count = 9,
                                   .data = {0, 0, 4, 0, 0, 0}});
  ByteVector original = results_bytes(1, {stored, entry_bytes(stored_b())});
  write_file("res.qbr", as_string(original));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1});
  clear_console();
  exit_entry();

  ByteVector file = read_bytes("res.qbr");
  // Everything that was there is there still, byte for byte; this run's entry follows.
  ASSERT_GT(file.size(), original.size());
  // The comparison starts at 22, past the header, whose run count and end offset change with the
  // run. The size check before it ensures that the new file is long enough to compare against.
  EXPECT_TRUE(std::equal(original.begin() + 22, original.end(), file.begin() + 22));
  EXPECT_THAT(entries_without_links(),
              ElementsAre(stored, entry_bytes(stored_b()),
                          entry_bytes({.mode = MODE_COUNTS,
                                       .item_count = 3,
                                       .items_executed = 1,
                                       .call_count = 1,
                                       .data = {0, 0, 1, 0, 0, 0, 0, 0, 0}})));
  // The mismatching entry is still listed with its stored figures, and it counts in the totals: 2
  // + 8 + 3 = 13 items, 3 executed, 23.07% cut to 23.0%.
  EXPECT_THAT(
      program_lines(),
      ElementsAre(
          MISMATCH, "QUILBRANE: Stored entry has another length - kept, this run appended",
          columns({{20, "    2"}, {49, "    9"}, {55, "    1"}, {61, "    1"}, {68, " 50.0%"}}),
          PROGB_LINE,
          columns({{1, "PROGA.so"},
                   {14, "    1"},
                   {20, "    3"},
                   {26, "    1"},
                   {32, "    2"},
                   {39, " 33.3%"},
                   {49, "    1"},
                   {55, "    1"},
                   {61, "    2"},
                   {68, " 33.3%"}}),
          columns({{1, "All programs"}, {20, "   13"}, {55, "    3"}, {68, " 23.0%"}})));

  // The next run accumulates into the appended entry and appends nothing more.
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 1});
  // The 2-item entry is still first in the file and still does not fit, so the search has to go on
  // past it to reach the appended entry.
  exit_entry();
  std::vector<StoredEntry> entries = walk_entries(read_bytes("res.qbr"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].bytes, stored);
  EXPECT_EQ(entries[2].call_count(), 2u);
  // Cell 0 comes from the run before and cell 1 from this one, which shows that the counts were
  // added and not replaced.
  EXPECT_EQ(entries[2].data(), (ByteVector{0, 0, 1, 0, 0, 1, 0, 0, 0}));
}

// The stored entry has the default stamp and the run a blank one. They are merged all the same,
// and the difference is reported under the program's line.
TEST_F(EndOfRunTest, TimestampOffMatchesAnyStampAndReportsTheDateMismatchOnce) {
  ByteVector stored =
      entry_bytes({.items_executed = 1, .call_count = 2, .data = {0, 0, 1, 0, 0, 0, 0, 0, 0}});
  write_file("res.qbr", as_string(results_bytes(1, {stored})));
  configure({"RESULT res.qbr ACCUMULATE", "TIMESTAMP OFF"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 1});
  clear_console();
  exit_entry();
  // The left-hand figures are for this run, 1 of 3 items in 1 call; the right-hand ones are
  // accumulated, 2 of 3 items in 2 + 1 = 3 calls, with 66.66% cut to 66.6%.
  std::string proga = columns({{1, "PROGA.so"},
                               {14, "    1"},
                               {20, "    3"},
                               {26, "    1"},
                               {32, "    2"},
                               {39, " 33.3%"},
                               {49, "    3"},
                               {55, "    2"},
                               {61, "    1"},
                               {68, " 66.6%"}});
  EXPECT_THAT(
      program_lines(),
      ElementsAre(proga, DATE_MISMATCH,
                  columns({{1, "All programs"}, {20, "    3"}, {55, "    2"}, {68, " 66.6%"}})));
  std::vector<StoredEntry> entries = walk_entries(read_bytes("res.qbr"));
  ASSERT_EQ(entries.size(), 1u);
  // The merge also writes the run's stamp into the entry, which is what keeps the next run from
  // reporting again.
  EXPECT_EQ(load_text(entries[0].record(), PR_TIMESTAMP), NO_TIMESTAMP);

  // Rewritten with this run's (blank) stamp: no date mismatch the next time.
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  clear_console();
  exit_entry();
  EXPECT_THAT(console, ::testing::Not(Contains(std::string(DATE_MISMATCH))));
}

// The merges are chained: the result of the first one, not the bare run, goes into the second
// entry.
TEST_F(EndOfRunTest, TimestampOffMergesTwoStoredEntriesOfOneProgramInTurn) {
  ByteVector first = entry_bytes({.items_executed = 1,
                                  .call_count = 2,
                                  .timestamp = "20260101000000",
                                  .data = {0, 0, 1, 0, 0, 0, 0, 0, 0}});
  ByteVector second = entry_bytes({.items_executed = 1,
                                   .call_count = 5,
                                   .timestamp = "20260202000000",
                                   .data = {0, 0, 0, 0, 0, 3, 0, 0, 0}});
  write_file("res.qbr", as_string(results_bytes(2, {first, second})));
  configure({"RESULT res.qbr ACCUMULATE", "TIMESTAMP OFF"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 0, 0, 0, 1});
  clear_console();
  exit_entry();

  // The first entry gets 2 + 1 = 3 calls. The second gets 5 + 3 = 8, where merging the run alone
  // would give 6, and its cell 0 holds the 1 that came from the first entry.
  EXPECT_THAT(entries_without_links(),
              ElementsAre(entry_bytes({.items_executed = 2,
                                       .call_count = 3,
                                       .timestamp = NO_TIMESTAMP,
                                       .data = {0, 0, 1, 0, 0, 0, 0, 0, 1}}),
                          entry_bytes({.items_executed = 3,
                                       .call_count = 8,
                                       .timestamp = NO_TIMESTAMP,
                                       .data = {0, 0, 1, 0, 0, 3, 0, 0, 1}})));
  // Both stored stamps differ from the blank one, so each merged entry has its own line.
  EXPECT_EQ(std::count(console.begin(), console.end(), std::string(DATE_MISMATCH)), 2);
}

// Without TIMESTAMP OFF the stamp is part of the match, so the same program with another stamp
// counts as a different entry and is not a mismatch to report.
TEST_F(EndOfRunTest, TimestampOnLeavesAnEntryOfAnotherCompilationAndAppends) {
  ByteVector older = entry_bytes({.items_executed = 1,
                                  .call_count = 2,
                                  .timestamp = "20260101000000",
                                  .data = {0, 0, 1, 0, 0, 0, 0, 0, 0}});
  write_file("res.qbr", as_string(results_bytes(1, {older})));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 0, 0, 0, 1});
  clear_console();
  exit_entry();
  std::vector<StoredEntry> entries = walk_entries(read_bytes("res.qbr"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bytes, older);
  // The appended entry keeps the run's real stamp, where the tests with time stamps off end with
  // blanks.
  EXPECT_EQ(load_text(entries[1].record(), PR_TIMESTAMP), DEFAULT_TIMESTAMP);
  EXPECT_EQ(entries[1].call_count(), 1u);
  EXPECT_THAT(console, ::testing::Not(Contains(std::string(DATE_MISMATCH))));
}

// With no items, the MODE_CELLS entry is the bare 315-byte record, while the bit map still takes 2
// bytes, giving 317.
TEST_F(EndOfRunTest, EntriesOfZeroItemsAre315And317BytesAndAccumulate) {
  configure({"RESULT res.qbr ACCUMULATE"});
  for (int run = 0; run < 2; ++run) {
    run_program("/app/bin/EMPTY0.so", MODE_CELLS, 0);
    run_program("/app/bin/EMPTY1.so", MODE_BIT_MAP, 0);
    exit_entry();
  }
  ByteVector file = read_bytes("res.qbr");
  std::vector<StoredEntry> entries = walk_entries(file);
  ASSERT_EQ(entries.size(), 2u);
  // The program entered last is stored first, so EMPTY1 with its bit map leads although EMPTY0 ran
  // before it.
  EXPECT_EQ(entries[0].bytes.size(), 317u);
  EXPECT_EQ(entries[1].bytes.size(), 315u);
  EXPECT_EQ(entries[0].call_count(), 2u);
  EXPECT_EQ(entries[1].call_count(), 2u);
  // The end offset covers the 22-byte header and both entries, 654 in all; a second run that
  // appended instead of accumulating would push it further.
  EXPECT_EQ(end_offset(file), 22u + 317 + 315);
  EXPECT_EQ(run_count(file), 2);
}

// ---- Damaged results files -------------------------------------------------------------

ByteVector stored_c() {
  // Fields not set here keep their defaults. The name differs from PROGA, so this entry is not one
  // the running program could merge into.
  EntryFields fields;
  fields.file_name = "/app/bin/PROGC.so";
  fields.call_count = 3;
  return entry_bytes(fields);
}

// One damaged input with what must be true after a run of PROGA over it. The programs list covers
// the whole file, including the entry the run appends, while kept covers just the leading entries
// that are compared byte for byte.
struct DamageCase {
  const char* what;
  ByteVector file;
  std::vector<std::string> notes;     // lines that say what was wrong
  std::vector<std::string> programs;  // entries afterwards, in file order
  std::vector<ByteVector> kept;       // leading entries that must be unchanged
  uint16_t runs;                      // RH-RUN-COUNT afterwards
};

// Two kinds of damage are told apart. If the next entry cannot be found, the rest of the file is
// dropped; if the length still leads to it, the bad entry is skipped and stays. In both, PROGA's
// entry goes last and the run is counted.
std::vector<DamageCase> damage_cases() {
  ByteVector b = entry_bytes(stored_b());
  ByteVector c = stored_c();
  std::vector<DamageCase> cases;
  // There is no whole header to read a run count from, so counting starts again and this run is
  // number 1.
  cases.push_back({"only the first byte of a created file",
                   {'2'},
                   {"QUILBRANE: Results file shorter than its header - started anew"},
                   {"PROGA.so"},
                   {},
                   1});
  {
    ByteVector file = results_bytes(4, {b, c});
    // Cuts the file 100 bytes into the second entry while the header still gives the full length.
    // That yields two notes: one for the file against its header, one for the entry at 340 that no
    // longer fits.
    file.resize(22 + b.size() + 100);
    cases.push_back({"end offset past a file cut inside an entry",
                     file,
                     {"QUILBRANE: Results file shorter than its end offset - tail dropped",
                      "QUILBRANE: Entry at offset 340 runs past the end - rest dropped"},
                     {"PROGB.so", "PROGA.so"},
                     {b},
                     5});
  }
  // 314 is one byte under the smallest entry, and 0 would not move a walk forward at all. The
  // intact entry after the bad one is lost too, because its position depends on the bad length.
  for (uint32_t length : {0u, 100u, 314u}) {
    ByteVector bad = c;
    store_be32(bad, PR_ALLOC_SIZE, length);
    cases.push_back({"entry length below a record",
                     results_bytes(2, {b, bad, c}),
                     {"QUILBRANE: Entry at offset 340 shorter than 315 bytes - rest dropped"},
                     {"PROGB.so", "PROGA.so"},
                     {b},
                     3});
  }
  {
    ByteVector bad = c;
    // Added to offset 340 this goes past the largest signed 32-bit value, so the case also covers
    // a bounds check whose sum could overflow.
    store_be32(bad, PR_ALLOC_SIZE, 0x7FFFFFFF);
    cases.push_back({"entry length far past the end",
                     results_bytes(2, {b, bad}),
                     {"QUILBRANE: Entry at offset 340 runs past the end - rest dropped"},
                     {"PROGB.so", "PROGA.so"},
                     {b},
                     3});
  }
  {
    ByteVector bad = b;
    // A 300-byte buffer contradicts the entry's own length of 318, but that length is left alone,
    // so PROGC behind it is still reached.
    store_be32(bad, PR_BUFFER_SIZE, 300);  // the length still finds the next entry
    cases.push_back({"entry sizes disagree",
                     results_bytes(2, {bad, c}),
                     {"QUILBRANE: Entry at offset 22 damaged - skipped, left as is"},
                     {"PROGB.so", "PROGC.so", "PROGA.so"},
                     {bad, c},
                     3});
  }
  {
    ByteVector bad = entry_bytes({});
    // Although this is PROGA's own entry, it cannot be matched by name, so the run appends a
    // second one rather than merging into it.
    store_be16(bad, PR_NAME_START, 300);  // the running program's entry, name outside
    cases.push_back({"name fields outside the file name",
                     results_bytes(2, {bad, c}),
                     {"QUILBRANE: Entry at offset 22 damaged - skipped, left as is"},
                     {"", "PROGC.so", "PROGA.so"},
                     {bad, c},
                     3});
  }
  {
    ByteVector file = results_bytes(6, {b});
    // An end offset of 0 lies before the 22-byte header. The entries are given up but the header's
    // run count is still used, so 6 becomes 7, unlike the one-byte file, which restarts at 1.
    store_be32(file, RH_END_OFFSET, 0);
    cases.push_back({"end offset below the header",
                     file,
                     {"QUILBRANE: Results file end offset below its header - entries dropped"},
                     {"PROGA.so"},
                     {},
                     7});
  }
  return cases;
}

class DamagedFileTest : public EndOfRunTest, public ::testing::WithParamInterface<DamageCase> {};

// The same 3-item run is made over each damaged file, so its own entry can be checked with fixed
// values whatever the damage was.
TEST_P(DamagedFileTest, RunCompletesWithinTheEntriesAndSaysWhatWasWrong) {
  const DamageCase& c = GetParam();
  write_file("res.qbr", as_string(c.file));
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1});
  clear_console();
  exit_entry();

  // Looks for each note anywhere in the console; other lines and their order are not checked here.
  for (const std::string& note : c.notes) EXPECT_THAT(console, Contains(note)) << c.what;
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(run_count(file), c.runs) << c.what;
  std::vector<StoredEntry> entries = walk_entries(file);
  std::vector<std::string> programs;
  for (const StoredEntry& e : entries) {
    uint16_t start = load_be16(e.record(), PR_NAME_START);
    // Name positions count from 1. A start outside 1 to 265, such as the 300 planted above, is
    // listed as an empty name instead of being used to cut text out of the record.
    programs.push_back(start >= 1 && start <= 265 ? e.program() : "");
  }
  EXPECT_THAT(programs, ElementsAreArray(c.programs)) << c.what;
  // Bounded by both sizes because the check of the program list does not stop the test when it
  // fails, and a short file must not be indexed past its end.
  for (size_t i = 0; i < c.kept.size() && i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].bytes, c.kept[i]) << c.what << ", entry " << i;
  }
  // This run's entry went in whole.
  ASSERT_FALSE(entries.empty()) << c.what;
  // The appended entry is last in the file; a count of 1 shows that it took nothing from a damaged
  // entry.
  EXPECT_EQ(entries.back().call_count(), 1u) << c.what;
  EXPECT_EQ(entries.back().data(), (ByteVector{0, 0, 1, 0, 0, 0, 0, 0, 0})) << c.what;
}

// Makes nine tests, since the loop over short lengths adds three. They are numbered from 0 in the
// order the cases are pushed, and the text in each failure message tells them apart.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(damage_cases()));

// ---- Release and reset -----------------------------------------------------------------

struct ReleaseCase {
  CollectorTest::Presence presence;
  bool released;
};

class ReleaseTest : public EndOfRunTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, AreaIsReleasedOnlyWhenTheRunTimeNoLongerHoldsTheProgram) {
  configure({"RESULT res.qbr"});
  set_program("PROGA", GetParam().presence);
  Block block = run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  // The area's address has to be fetched before the run ends, since the record it is read from may
  // be gone afterwards.
  void* area = record_area(block.record_address());
  exit_entry();
  // Releasing the area again fails exactly when end of run already released it.
  rt::Status status = rt::free_mem(area);
  // For a loaded program this call is the first release, so it succeeds and the status is OK; for
  // the other two the area has already gone and the call fails.
  EXPECT_EQ(status != rt::OK, GetParam().released);
}

// A cancelled program is treated like one that was never there: both lose their area, and a loaded
// one keeps it because it may still be entered.
INSTANTIATE_TEST_SUITE_P(Holding, ReleaseTest,
                         ::testing::Values(ReleaseCase{CollectorTest::Presence::loaded, false},
                                           ReleaseCase{CollectorTest::Presence::cancelled, true},
                                           ReleaseCase{CollectorTest::Presence::absent, true}));

TEST_F(EndOfRunTest, ReturnsToTheInitialStateAndDeinstallsTheExitProcedure) {
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  exit_entry();
  // These are the values a first entry expects to find: the flag set, no registered programs and
  // no current record.
  EXPECT_EQ(state().first_call_flag, 1);
  EXPECT_EQ(state().registry_head, 0u);
  EXPECT_EQ(state().current_record_address, 0u);

  // Ending the run unit now finds no exit procedure of ours: no second summary.
  clear_console();
  // The run was already ended by exit_entry, so an exit procedure left installed would show up
  // here as console output.
  rt::end_run_unit();
  EXPECT_TRUE(console.empty());

  // The next entry starts a new run, which counts in the same file.
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3);
  // This time the run is ended through the run unit alone, so the count of 2 below also proves
  // that the new first entry installed the exit procedure again.
  rt::end_run_unit();
  ByteVector file = read_bytes("res.qbr");
  EXPECT_EQ(run_count(file), 2);
  ASSERT_EQ(walk_entries(file).size(), 1u);
  EXPECT_EQ(walk_entries(file)[0].call_count(), 2u);
}

}  // namespace
}  // namespace qb::collector::testing

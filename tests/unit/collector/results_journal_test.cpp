// An end of run is all or nothing: the journal's layout and checks, a process killed at
// every file operation of its end of run and at random moments, a full disk at every
// write (injected, and a real small tmpfs where one can be mounted), files that are not
// results files, and the restored view a reading tool gets.
#include "collector/results_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "collector/entries.h"
#include "collector/log.h"
#include "collector/results_check.h"
#include "collector/results_file.h"
#include "results_support.h"

namespace qb::collector::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

// What a results file holds, in the terms a run changes.
struct Totals {
  uint16_t runs = 0;
  uint64_t calls = 0;
  uint64_t counts = 0;  // sum of the cells of counting-mode entries
  size_t entries = 0;
  bool operator==(const Totals&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Totals& t) {
  return out << "{runs " << t.runs << ", calls " << t.calls << ", counts " << t.counts << ", "
             << t.entries << " entries}";
}

Totals totals_of(const ByteVector& file) {
  Totals t;
  if (file.empty()) return t;  // a new file: no runs
  t.runs = run_count(file);
  for (const StoredEntry& e : walk_entries(file)) {
    ++t.entries;
    t.calls += e.call_count();
    if ((e.record()[PR_MODE] & MODE_MASK) == MODE_COUNTS) {
      ByteVector data = e.data();
      for (size_t i = 0; i + 3 <= data.size(); i += 3) t.counts += load_be24(data, i);
    }
  }
  return t;
}

Totals plus(Totals t, uint16_t runs, uint64_t calls, uint64_t counts, size_t entries) {
  t.runs = static_cast<uint16_t>(t.runs + runs);
  t.calls += calls;
  t.counts += counts;
  t.entries += entries;
  return t;
}

// Every operation on the results file or its journal, counted in the child; at number
// `at` the hook acts.
struct OperationHook {
  int at;
  std::function<rt::Status(rt::FileOperation)> act;
  bool only_writes = false;
};
void install_hook(OperationHook hook) {
  rt::services().file_fault = [hook, seen = 0](rt::FileOperation op,
                                               std::string_view name) mutable -> rt::Status {
    if (!name.starts_with("res.qbr")) return rt::OK;
    if (hook.only_writes && op != rt::FileOperation::write) return rt::OK;
    if (++seen != hook.at) return rt::OK;
    return hook.act(op);
  };
}

class JournalTest : public CollectorTest {
 protected:
  // An accumulated file of four programs (three runs), and this run's three programs: two
  // of them stored (rewritten in place, not next to each other), one new (appended).
  void seed_file(size_t big_items = 0) {
    std::vector<ByteVector> entries = {
        entry_bytes({.file_name = "/app/bin/PROGA.so",
                     .call_count = 5,
                     .data = {0, 0, 4, 0, 0, 0, 0, 1, 0}}),
        entry_bytes({.file_name = "/app/bin/PROGB.so",
                     .mode = MODE_BIT_MAP,
                     .item_count = 9,
                     .call_count = 2,
                     .data = {}}),
        entry_bytes({.file_name = "/app/bin/PROGC.so",
                     .call_count = 7,
                     .data = {0, 0, 2, 0, 0, 0, 0, 0, 0}}),
        entry_bytes({.file_name = "/app/bin/PROGD.so", .call_count = 4, .data = {}})};
    for (size_t i = 0; i < big_items; ++i) {
      entries.push_back(entry_bytes({.file_name = "/app/bin/BIG" + std::to_string(i) + ".so",
                                     .item_count = 10000,
                                     .call_count = 1,
                                     .data = {}}));
    }
    write_file("res.qbr", as_string(results_bytes(3, entries)));
  }
  void this_run(size_t big_items = 0) {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1, 0, 0, 0, 0, 0, 2});
    run_program("/app/bin/PROGC.so", MODE_COUNTS, 3, {0, 0, 3}, 2);
    run_program("/app/bin/PROGN.so", MODE_COUNTS, 3, {0, 0, 5});
    for (size_t i = 0; i < big_items; ++i) {
      std::vector<uint8_t> data(30000, 0);
      data[2 + 3 * i] = 1;
      run_program("/app/bin/BIG" + std::to_string(i) + ".so", MODE_COUNTS, 10000, data);
    }
  }
  // What this run adds: one run, four calls, counts 1 + 2 + 3 + 5, one entry.
  static Totals with_this_run(const Totals& before, size_t big_items = 0) {
    return plus(before, 1, 4 + big_items, 11 + big_items, 1);
  }

  // The view a reading tool gets now, and whether it came from a journal.
  ByteVector restored_view(JournalFinding* finding) {
    ByteVector bytes;
    *finding = JournalFinding::none;
    // A run killed before it made the file leaves none: no runs recorded.
    if (!file_exists("res.qbr") && !file_exists("res.qbr-journal")) return bytes;
    std::string problem = read_restored_view("res.qbr", &bytes, finding);
    if (!problem.empty()) ADD_FAILURE() << problem;
    return bytes;
  }

  // Whether a complete journal is left, one that a restore applies.
  bool journal_restores() {
    if (!file_exists("res.qbr-journal")) return false;
    JournalFinding finding;
    restored_view(&finding);
    return finding == JournalFinding::restored;
  }

  // A child that does run and ends its run, killed just before its Nth operation on the
  // results file or its journal.
  ChildOutcome killed_before(int n, const std::function<void()>& run) {
    return run_in_child([&] {
      run();
      install_hook({n, [](rt::FileOperation) -> rt::Status {
                      raise(SIGKILL);
                      return rt::OK;
                    }});
      exit_entry();
    });
  }

  // A later run of one other program: it restores what needs restoring first.
  ChildOutcome next_run() {
    return run_in_child([this] {
      run_program("/app/bin/PROGZ.so", MODE_COUNTS, 3, {0, 0, 0});
      exit_entry();
    });
  }

  // After a run that died: the view is either the file before it or the file with it; the
  // next run restores exactly that view, says so when there was a journal, and adds to it.
  void check_after_death(const Totals& before, const Totals& after, const std::string& what) {
    JournalFinding finding = JournalFinding::none;
    ByteVector view = restored_view(&finding);
    Totals seen = totals_of(view);
    EXPECT_TRUE(seen == before || seen == after) << what << ": " << seen;
    bool journal_left = file_exists("res.qbr-journal");
    EXPECT_EQ(journal_left, finding != JournalFinding::none) << what;
    ChildOutcome outcome = next_run();
    EXPECT_EQ(outcome.exit_status, 0) << what;
    bool said = std::any_of(outcome.console.begin(), outcome.console.end(), [](const auto& l) {
      return l.find("restored from its journal") != std::string::npos;
    });
    EXPECT_EQ(said, finding == JournalFinding::restored) << what;
    EXPECT_FALSE(file_exists("res.qbr-journal")) << what;
    EXPECT_EQ(totals_of(read_bytes("res.qbr")), plus(seen, 1, 1, 0, 1)) << what;
  }
};

// ---- The journal's layout -------------------------------------------------------------

TEST(JournalFormat, RoundTripPutsBackTheSavedBytesAndTheOldSize) {
  ByteVector original(1000);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7);
  std::vector<FileRange> ranges = {{0, 22}, {300, 50}, {990, 100}, {2000, 10}};
  ByteVector journal = build_journal(original, ranges);
  // Header, then the three ranges inside the old file (the last cut at its end).
  EXPECT_EQ(journal.size(), JOURNAL_HEADER_SIZE + 3 * JOURNAL_RANGE_HEADER_SIZE + 22 + 50 + 10);
  EXPECT_EQ(load_text(ConstBytes(journal), JH_MAGIC), JOURNAL_MAGIC);
  EXPECT_EQ(load_be64(ConstBytes(journal), JH_ORIGINAL_SIZE), 1000u);
  EXPECT_EQ(load_be32(ConstBytes(journal), JH_RANGE_COUNT), 3u);

  ByteVector changed = original;
  std::fill(changed.begin(), changed.begin() + 22, 0xEE);
  std::fill(changed.begin() + 300, changed.begin() + 350, 0xEE);
  changed.resize(1500, 0xEE);  // appended beyond the old end
  std::optional<JournalContent> content = decode_journal(journal);
  ASSERT_TRUE(content.has_value());
  apply_journal(*content, changed);
  EXPECT_EQ(changed, original);
}

TEST(JournalFormat, EveryShortenedOrAlteredJournalIsIncomplete) {
  ByteVector original(600, 0x5A);
  ByteVector journal = build_journal(original, std::vector<FileRange>{{0, 22}, {100, 400}});
  for (size_t length = 0; length < journal.size(); ++length) {
    EXPECT_FALSE(decode_journal(ConstBytes(journal).first(length)).has_value()) << length;
  }
  for (size_t at = 0; at < journal.size(); at += 7) {
    ByteVector altered = journal;
    altered[at] ^= 0x10;
    EXPECT_FALSE(decode_journal(altered).has_value()) << "byte " << at;
  }
  ByteVector longer = journal;
  longer.push_back(0);
  EXPECT_FALSE(decode_journal(longer).has_value());
}

TEST(JournalFormat, EmptyOriginalGivesAJournalThatEmptiesTheFile) {
  ByteVector journal = build_journal({}, std::vector<FileRange>{{0, 22}});
  std::optional<JournalContent> content = decode_journal(journal);
  ASSERT_TRUE(content.has_value());
  ByteVector file(5000, 1);
  apply_journal(*content, file);
  EXPECT_TRUE(file.empty());
}

// The checksum of bytes given in pieces is the checksum of the bytes, however they are cut.
TEST(JournalFormat, ChecksumOfPiecesIsTheChecksumOfTheWhole) {
  std::mt19937 random(5);
  for (size_t size : {0, 1, 31, 32, 33, 64, 100, 511, 512, 513, 4099}) {
    ByteVector bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    for (int cut = 0; cut < 20; ++cut) {
      ChecksumStream sum;
      for (size_t at = 0; at < size;) {
        size_t piece = std::min<size_t>(size - at, random() % 70);
        sum.update(ConstBytes(bytes).subspan(at, piece));
        at += piece;
      }
      ASSERT_EQ(sum.finish(), journal_checksum(bytes)) << size << " cut " << cut;
    }
  }
}

// The checksum is part of the journal's layout: journals written before stay readable.
// These values are what every version so far has computed, on the vector and the portable
// path alike.
TEST(JournalFormat, ChecksumKeepsItsValues) {
  struct Golden {
    size_t size;
    uint64_t sum;
  };
  for (Golden g : {Golden{0, 0x31f981a4d099dc99ull}, Golden{5, 0x68f4e0808ed8e924ull},
                   Golden{32, 0xf8a0b58bbcb00d8full}, Golden{1000, 0xbbda7cbe0d4ece71ull},
                   Golden{4099, 0x68a70b173644e210ull}}) {
    ByteVector bytes(g.size);
    for (size_t i = 0; i < g.size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(journal_checksum(bytes), g.sum) << g.size;
    ChecksumStream portable;
    portable.update_portable(bytes);
    EXPECT_EQ(portable.finish(), g.sum) << g.size;
  }
  std::mt19937 random(8);
  for (size_t size : {33, 64, 96, 1023, 30000}) {
    ByteVector bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    ChecksumStream portable;
    portable.update_portable(bytes);
    EXPECT_EQ(portable.finish(), journal_checksum(bytes)) << size;
  }
}

// Writes staged in file order give the ranges and the journal that the sweep over the
// finished writes gives: the same bytes saved, the same journal, byte for byte.
TEST(JournalFormat, RangesFoundWhileStagingMakeTheSameJournal) {
  std::mt19937 random(6);
  ByteVector original(5000);
  for (uint8_t& b : original) b = static_cast<uint8_t>(random());
  struct Write {
    uint64_t offset;
    ByteVector bytes;
  };
  // Rewritten with the same bytes, changed at one byte of a block, changed across blocks,
  // a gap, and a write running past the end of the original.
  std::vector<Write> writes;
  auto same = [&](uint64_t at, size_t n) {
    writes.push_back({at, ByteVector(original.begin() + at, original.begin() + at + n)});
  };
  same(22, 300);
  same(322, 700);
  writes.back().bytes[650] ^= 1;
  same(1022, 1500);
  for (size_t i = 100; i < 1400; i += 97) writes.back().bytes[i] ^= 0x40;
  same(3000, 1000);
  writes.push_back({4990, ByteVector(400, 0x11)});
  ChangedRanges changes;
  changes.start(original);
  for (const Write& w : writes) changes.add(w.offset, w.bytes);
  ASSERT_TRUE(changes.in_order());
  std::vector<FileRange> expected;  // what differs, block by block, joined
  for (const Write& w : writes) {
    for (uint64_t at = w.offset; at < std::min<uint64_t>(w.offset + w.bytes.size(), 5000);) {
      uint64_t end = std::min<uint64_t>({(at / 512 + 1) * 512, w.offset + w.bytes.size(), 5000});
      bool differs = !std::equal(original.begin() + at, original.begin() + end,
                                 w.bytes.begin() + (at - w.offset));
      if (differs && !expected.empty() && expected.back().offset + expected.back().length == at) {
        expected.back().length += static_cast<uint32_t>(end - at);
      } else if (differs) {
        expected.push_back({at, static_cast<uint32_t>(end - at)});
      }
      at = end;
    }
  }
  ASSERT_EQ(changes.ranges().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes.ranges()[i].offset, expected[i].offset) << i;
    EXPECT_EQ(changes.ranges()[i].length, expected[i].length) << i;
  }
  std::vector<uint64_t> sums = changes.range_sums();
  JournalPlan plan = plan_journal(original, changes.ranges(), sums);
  JournalPlan swept = plan_journal(original, expected);
  EXPECT_EQ(plan.header, swept.header);
  EXPECT_EQ(plan.size(), swept.size());
  // A write before one already staged cannot be followed: the caller sweeps instead.
  changes.add(10, ByteVector(5, 0));
  EXPECT_FALSE(changes.in_order());
}

// ---- A process killed during its end of run -------------------------------------------

struct KillCase {
  const char* what;
  bool new_file;
};

class KillPointTest : public JournalTest, public ::testing::WithParamInterface<KillCase> {};

// The child is killed just before its Nth operation on the results file or its journal,
// for every N until a run completes untouched.
TEST_P(KillPointTest, EveryKillPointLeavesTheRunsBeforeOrTheRunsWithIt) {
  configure({"RESULT res.qbr ACCUMULATE"});
  if (!GetParam().new_file) seed_file();
  ByteVector seeded = GetParam().new_file ? ByteVector{} : read_bytes("res.qbr");
  Totals before = totals_of(seeded);
  Totals after = GetParam().new_file ? Totals{1, 4, 11, 3} : with_this_run(before);
  int restored = 0;
  int kills = 0;
  for (int n = 1; n < 200; ++n) {
    if (GetParam().new_file) {
      std::filesystem::remove(path("res.qbr"));
    } else {
      write_file("res.qbr", as_string(seeded));
    }
    ChildOutcome outcome = killed_before(n, [&] { this_run(); });
    if (outcome.exited) {
      // Past the last operation: the run went through whole.
      EXPECT_EQ(outcome.exit_status, 0);
      EXPECT_EQ(totals_of(read_bytes("res.qbr")), after);
      break;
    }
    ++kills;
    if (journal_restores()) ++restored;
    check_after_death(before, after, "killed before operation " + std::to_string(n));
  }
  EXPECT_GE(kills, 8) << "the end of run makes fewer file operations than expected";
  EXPECT_GE(restored, 3) << "kills after the journal was complete must need a restore";
  std::cout << "[ figures  ] " << GetParam().what << ": " << kills << " kill points, " << restored
            << " files restored from a journal\n";
}

INSTANTIATE_TEST_SUITE_P(Files, KillPointTest,
                         ::testing::Values(KillCase{"accumulated file", false},
                                           KillCase{"new file", true}),
                         [](const auto& info) { return case_name(info.param.what); });

// A real process killed by another at random moments of a longer end of run.
// With delays, every operation on the results file or its journal first waits 0-3 ms (a
// loaded machine), so that the kills land at other places between and inside operations.
class RandomKillTest : public JournalTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RandomKillTest, KilledAtRandomMomentsTheFileIsNeverAMixture) {
  constexpr size_t BIG = 150;  // 150 more entries of 30 KB each, all rewritten: 4.6 MB
  const bool delays = GetParam();
  configure({"RESULT res.qbr ACCUMULATE"});
  seed_file(BIG);
  ByteVector seeded = read_bytes("res.qbr");
  Totals before = totals_of(seeded);
  Totals after = with_this_run(before, BIG);

  // One undisturbed end of run, timed, to spread the kills over it.
  auto run_and_signal = [&](int ready_fd) {
    this_run(BIG);
    if (delays) {
      rt::services().file_fault = [random = std::mt19937(getpid())](rt::FileOperation,
                                                                    std::string_view name) mutable {
        if (name.starts_with("res.qbr")) {
          std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
        return rt::OK;
      };
    }
    char byte = 1;
    if (write(ready_fd, &byte, 1) != 1) std::_Exit(99);
    exit_entry();
  };
  auto one_try = [&](std::chrono::microseconds delay, bool kill_it) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      rt::services().display = [](std::string_view) {};
      run_and_signal(ready[1]);
      std::_Exit(0);
    }
    close(ready[1]);
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    auto start = std::chrono::steady_clock::now();
    if (kill_it) {
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    return std::make_pair(std::chrono::steady_clock::now() - start, status);
  };
  auto [took, status] = one_try({}, false);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(totals_of(read_bytes("res.qbr")), after);
  auto span_us = std::max<long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 5 / 4);

  std::mt19937 random(20261224);
  // Kills that land after the end of run are tries that prove nothing: go on until 25
  // processes have died (a loaded machine moves where the kills land).
  int killed = 0, restored = 0, lost = 0, tries = 0;
  for (; tries < 200 && killed < 25; ++tries) {
    write_file("res.qbr", as_string(seeded));
    std::filesystem::remove(path("res.qbr-journal"));
    auto delay = std::chrono::microseconds(random() % span_us);
    auto [unused, child_status] = one_try(delay, true);
    (void)unused;
    if (WIFSIGNALED(child_status)) ++killed;
    JournalFinding finding = JournalFinding::none;
    Totals seen = totals_of(restored_view(&finding));
    if (finding == JournalFinding::restored) ++restored;
    if (!(seen == before || seen == after)) ++lost;
    check_after_death(before, after, "killed after " + std::to_string(delay.count()) + " us");
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GE(killed, 10) << "tries should be killed during the end of run";
  std::cout << "[ figures  ] random kills" << (delays ? " with delays" : "") << " over " << span_us
            << " us: " << tries << " tries, " << killed << " killed, " << restored
            << " restored from a journal, " << lost << " files neither before nor after\n";
}

INSTANTIATE_TEST_SUITE_P(Kills, RandomKillTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "WithDelays" : "WithoutDelays");
                         });

// ---- Write failures ---------------------------------------------------------------------

struct FailCase {
  const char* what;
  bool new_file;
  rt::FileOperation operation;
  rt::Status status;
  const char* reason;
};

class WriteFailureTest : public JournalTest, public ::testing::WithParamInterface<FailCase> {};

// The Nth write (or flush) of the end of run fails, for every N: the earlier file is
// intact (a new file is gone), the message names the file and the reason, exit status 8.
TEST_P(WriteFailureTest, EveryFailingWriteLeavesTheEarlierFileIntact) {
  const FailCase& c = GetParam();
  configure({"RESULT res.qbr ACCUMULATE"});
  if (!c.new_file) seed_file();
  ByteVector seeded = c.new_file ? ByteVector{} : read_bytes("res.qbr");
  int failures = 0;
  for (int n = 1; n < 100; ++n) {
    if (c.new_file) {
      std::filesystem::remove(path("res.qbr"));
    } else {
      write_file("res.qbr", as_string(seeded));
    }
    ChildOutcome outcome = run_in_child([&] {
      this_run();
      rt::services().file_fault = [&c, n, seen = 0](rt::FileOperation op,
                                                    std::string_view name) mutable {
        if (!name.starts_with("res.qbr") || op != c.operation) return rt::OK;
        return ++seen == n ? c.status : rt::OK;
      };
      exit_entry();
    });
    ASSERT_TRUE(outcome.exited) << n;
    if (outcome.exit_status == 0) break;  // no Nth operation of the kind: all went through
    ++failures;
    std::string at = std::string(c.what) + ", failure " + std::to_string(n);
    EXPECT_EQ(outcome.exit_status, 8) << at;
    EXPECT_THAT(outcome.console, Contains(std::string(test_message(1, 15)))) << at;
    EXPECT_THAT(outcome.console, Contains(AllOf(HasSubstr("res.qbr"), HasSubstr(c.reason)))) << at;
    EXPECT_FALSE(file_exists("res.qbr-journal")) << at;
    if (c.new_file) {
      EXPECT_FALSE(file_exists("res.qbr"))
          << at << ": a new file that was not completed is removed";
    } else {
      EXPECT_EQ(read_bytes("res.qbr"), seeded) << at;
    }
  }
  EXPECT_GE(failures, 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Values(FailCase{"disk full on an accumulated file", false, rt::FileOperation::write,
                               rt::DISK_FULL, "No space left on device"},
                      FailCase{"disk full on a new file", true, rt::FileOperation::write,
                               rt::DISK_FULL, "No space left on device"},
                      FailCase{"flush failing on an accumulated file", false,
                               rt::FileOperation::flush, rt::IO_ERROR, "Input/output error"}),
    [](const auto& info) { return case_name(info.param.what); });

// A real file system that fills up: a small tmpfs mounted in a mount namespace of this
// test process alone.
TEST_F(JournalTest, RealFullFileSystemLeavesTheEarlierFileIntact) {
  std::string mount_point = path("small");
  std::filesystem::create_directory(mount_point);
  bool mounted = unshare(CLONE_NEWNS) == 0 &&
                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=512k") == 0;
  if (!mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  configure({"RESULT small/res.qbr ACCUMULATE"});
  std::vector<ByteVector> entries;
  for (int i = 0; i < 4; ++i) {
    entries.push_back(entry_bytes({.file_name = "/app/bin/OLD" + std::to_string(i) + ".so",
                                   .item_count = 20000,
                                   .call_count = 3,
                                   .data = {}}));
  }
  ByteVector seeded = results_bytes(2, entries);  // 4 x 60 KB
  write_file("small/res.qbr", as_string(seeded));
  // Most of what is left is taken, so that the journal fits and this run's entries do not.
  { std::ofstream(path("small/filler")) << std::string(160 * 1024, 'x'); }
  ChildOutcome outcome = run_in_child([&] {
    for (int i = 0; i < 4; ++i) {
      run_program("/app/bin/NEW" + std::to_string(i) + ".so", MODE_COUNTS, 20000);
    }
    exit_entry();
  });
  ByteVector left = read_bytes("small/res.qbr");
  bool journal_left = file_exists("small/res.qbr-journal");
  umount2(mount_point.c_str(), MNT_DETACH);
  EXPECT_EQ(left, seeded) << "the earlier file is intact";
  EXPECT_FALSE(journal_left);
  EXPECT_EQ(outcome.exit_status, 8);
  EXPECT_THAT(outcome.console, Contains(std::string(test_message(1, 15))));
  EXPECT_THAT(outcome.console,
              Contains(AllOf(HasSubstr("small/res.qbr"), HasSubstr("No space left on device"))));
  std::filesystem::remove_all(mount_point);
  std::filesystem::create_directory(mount_point);
}

// ---- Files that are not results files ---------------------------------------------------

struct ForeignCase {
  const char* what;
  ByteVector content;
};

std::vector<ForeignCase> foreign_cases() {
  std::vector<ForeignCase> cases;
  std::string text = "Ledger 2026\nAccount;Amount\n10001;250.00\n10002;13.75\n";
  cases.push_back({"a text file", ByteVector(text.begin(), text.end())});
  std::mt19937 random(14);
  ByteVector noise(4096);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  cases.push_back({"random bytes", noise});
  // A header that looks right, then bytes that are no entries.
  ByteVector looks_right = results_bytes(2, {});
  for (int i = 0; i < 400; ++i) looks_right.push_back(static_cast<uint8_t>(random()));
  store_be32(looks_right, RH_END_OFFSET, static_cast<uint32_t>(looks_right.size()));
  cases.push_back({"a results header over bytes that are no entries", looks_right});
  ByteVector past_end = looks_right;
  store_be32(past_end, RH_END_OFFSET, 100000);
  cases.push_back({"a results header whose end offset lies past the file", past_end});
  cases.push_back({"a short text", ByteVector{'h', 'e', 'l', 'l', 'o', '\n'}});
  ByteVector version = results_bytes(2, {});
  store_be16(version, RH_VERSION, 0x4142);
  cases.push_back({"a results header of an unknown format version", version});
  return cases;
}

class ForeignFileTest : public JournalTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignFileTest, IsLeftUntouchedAndNothingIsRecorded) {
  const ForeignCase& c = GetParam();
  EXPECT_EQ(classify_results_file(c.content), FileKind::foreign);
  write_file("res.qbr", as_string(c.content));
  configure({"RESULT res.qbr ACCUMULATE"});
  ChildOutcome outcome = run_in_child([this] {
    run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1});
    exit_entry();
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 7);
  EXPECT_THAT(outcome.console, Contains(std::string(test_message(1, 14))));
  EXPECT_THAT(outcome.console, Contains("res.qbr"));
  EXPECT_EQ(read_bytes("res.qbr"), c.content);
  EXPECT_FALSE(file_exists("res.qbr-journal"));
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileTest, ::testing::ValuesIn(foreign_cases()),
                         [](const auto& info) { return case_name(info.param.what); });

TEST_F(JournalTest, ZeroLengthFileIsANewFile) {
  write_file("res.qbr", "");
  configure({"RESULT res.qbr ACCUMULATE"});
  run_program("/app/bin/PROGA.so", MODE_COUNTS, 3, {0, 0, 1});
  exit_entry();
  EXPECT_EQ(totals_of(read_bytes("res.qbr")), (Totals{1, 1, 1, 1}));
}

// ---- What a reading tool sees -----------------------------------------------------------

TEST_F(JournalTest, ReadingToolGetsTheRestoredViewAndChangesNothing) {
  seed_file();
  ByteVector seeded = read_bytes("res.qbr");
  // The file as a run that died in the middle of its writes left it, and its journal.
  ByteVector torn = seeded;
  std::fill(torn.begin(), torn.begin() + 22, 0x33);
  torn.resize(torn.size() + 500, 0x44);
  ByteVector journal = build_journal(seeded, std::vector<FileRange>{{0, 22}});
  write_file("res.qbr", as_string(torn));
  write_file("res.qbr-journal", as_string(journal));

  JournalFinding finding = JournalFinding::none;
  EXPECT_EQ(restored_view(&finding), seeded);
  EXPECT_EQ(finding, JournalFinding::restored);
  EXPECT_EQ(read_bytes("res.qbr"), torn);
  EXPECT_EQ(read_bytes("res.qbr-journal"), journal);

  // A journal that was never completed: the file itself was not touched yet.
  write_file("res.qbr", as_string(seeded));
  write_file("res.qbr-journal", as_string(ByteVector(journal.begin(), journal.end() - 3)));
  EXPECT_EQ(restored_view(&finding), seeded);
  EXPECT_EQ(finding, JournalFinding::incomplete);

  std::filesystem::remove(path("res.qbr-journal"));
  EXPECT_EQ(restored_view(&finding), seeded);
  EXPECT_EQ(finding, JournalFinding::none);
}

// ---- The journal's file kept between accumulating runs ------------------------------------

// What an earlier run may have left in the spare: it is never read as a journal, so not
// even a complete journal of another state of the file may reach the results file.
struct SpareCase {
  const char* what;
  std::function<ByteVector(const ByteVector& seeded)> content;
  size_t big_entries = 0;  // more entries of 10,000 counts
  // Every cell of three big entries in four changes, the fourth does not run: ranges of
  // 90 KB, each written to the journal as soon as the next one starts.
  bool in_groups = false;
};

uint32_t whole(const ByteVector& bytes) { return static_cast<uint32_t>(bytes.size()); }

std::vector<SpareCase> spare_cases() {
  return {
      {"no spare", nullptr},
      {"many ranges written while the entries are merged", nullptr, 11, true},
      {"many ranges over a torn journal",
       [](const ByteVector& seeded) {
         ByteVector j = build_journal(seeded, std::vector<FileRange>{{0, whole(seeded)}});
         j.resize(j.size() * 2 / 3);
         return j;
       },
       11, true},
      {"a complete journal of an older file",
       [](const ByteVector&) {
         ByteVector older =
             results_bytes(1, {entry_bytes({.file_name = "/app/bin/OLD.so", .data = {}})});
         return build_journal(older, std::vector<FileRange>{{0, whole(older)}});
       }},
      {"a complete journal of this file",
       [](const ByteVector& seeded) {
         return build_journal(seeded, std::vector<FileRange>{{0, 22}, {100, 300}});
       }},
      {"a torn journal",
       [](const ByteVector& seeded) {
         ByteVector j = build_journal(seeded, std::vector<FileRange>{{0, whole(seeded)}});
         j.resize(j.size() / 2);
         return j;
       }},
      {"a journal longer than the next",
       [](const ByteVector&) {
         ByteVector big(200000, 0);
         return build_journal(big, std::vector<FileRange>{{0, whole(big)}});
       }},
  };
}

class SpareKillPointTest : public JournalTest, public ::testing::WithParamInterface<SpareCase> {};

// As EveryKillPointLeavesTheRunsBeforeOrTheRunsWithIt, with the spare holding what an
// earlier run could have left there at every kill point.
TEST_P(SpareKillPointTest, EveryKillPointLeavesTheRunsBeforeOrTheRunsWithIt) {
  configure({"RESULT res.qbr ACCUMULATE"});
  const size_t big = GetParam().big_entries;
  seed_file(big);
  ByteVector seeded = read_bytes("res.qbr");
  Totals before = totals_of(seeded);
  auto run = [&] {
    if (!GetParam().in_groups) return this_run(big);
    this_run();
    for (size_t i = 0; i < big; ++i) {
      if (i % 4 == 3) continue;
      run_program("/app/bin/BIG" + std::to_string(i) + ".so", MODE_COUNTS, 10000,
                  std::vector<uint8_t>(30000, 1));
    }
  };
  // What the run gives when nothing stops it.
  ASSERT_EQ(run_in_child([&] {
              run();
              exit_entry();
            }).exit_status,
            0);
  Totals after = totals_of(read_bytes("res.qbr"));
  ASSERT_NE(after, before);
  int kills = 0;
  int restored = 0;
  for (int n = 1; n < 400; ++n) {
    write_file("res.qbr", as_string(seeded));
    std::filesystem::remove(path("res.qbr-journal-spare"));
    if (GetParam().content) {
      write_file("res.qbr-journal-spare", as_string(GetParam().content(seeded)));
    }
    ChildOutcome outcome = killed_before(n, [&] { run(); });
    if (outcome.exited) {
      EXPECT_EQ(outcome.exit_status, 0);
      EXPECT_EQ(totals_of(read_bytes("res.qbr")), after);
      // The spare now holds exactly this run's journal: the file before it, cut to length.
      std::optional<JournalContent> kept = decode_journal(read_bytes("res.qbr-journal-spare"));
      ASSERT_TRUE(kept.has_value());
      EXPECT_EQ(kept->original_size, seeded.size());
      break;
    }
    ++kills;
    if (journal_restores()) ++restored;
    check_after_death(before, after, "killed before operation " + std::to_string(n));
  }
  EXPECT_GE(kills, 8);
  EXPECT_GE(restored, 3) << "kills after the journal was complete must need a restore";
}

INSTANTIATE_TEST_SUITE_P(Spares, SpareKillPointTest, ::testing::ValuesIn(spare_cases()),
                         [](const auto& info) { return case_name(info.param.what); });

// Runs that journal less than the one before: the spare shrinks to each run's journal, and
// the journal's name is gone after every run, whatever the spare held.
TEST_F(JournalTest, SpareFollowsEachRunsJournal) {
  configure({"RESULT res.qbr ACCUMULATE"});
  seed_file(3);
  ByteVector seeded = read_bytes("res.qbr");
  ChildOutcome big = run_in_child([this] {
    for (int i = 0; i < 3; ++i) {
      run_program("/app/bin/BIG" + std::to_string(i) + ".so", MODE_COUNTS, 10000,
                  std::vector<uint8_t>(30000, 1));
    }
    exit_entry();
  });
  ASSERT_EQ(big.exit_status, 0);
  uint64_t big_spare = std::filesystem::file_size(path("res.qbr-journal-spare"));
  EXPECT_GT(big_spare, 3 * 30000u) << "the three big entries changed";
  ByteVector before_small = read_bytes("res.qbr");
  ChildOutcome small = run_in_child([this] {
    run_program("/app/bin/PROGD.so", MODE_COUNTS, 3, {0, 0, 0});
    exit_entry();
  });
  ASSERT_EQ(small.exit_status, 0);
  ByteVector spare = read_bytes("res.qbr-journal-spare");
  EXPECT_LT(spare.size(), 4096u);
  std::optional<JournalContent> kept = decode_journal(spare);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->original_size, before_small.size());
  EXPECT_FALSE(file_exists("res.qbr-journal"));
  // The spare's journal is the last run's: applied to the file, it gives the file before.
  ByteVector undone = read_bytes("res.qbr");
  apply_journal(*kept, undone);
  EXPECT_EQ(undone, before_small);
}

// A spare that cannot be used (here a directory of that name) costs nothing but the
// saving: the journal is made anew under its own name and deleted, as without a spare.
TEST_F(JournalTest, UnusableSpareFallsBackToANewJournal) {
  configure({"RESULT res.qbr ACCUMULATE"});
  seed_file();
  Totals before = totals_of(read_bytes("res.qbr"));
  std::filesystem::create_directory(path("res.qbr-journal-spare"));
  ChildOutcome outcome = run_in_child([this] {
    this_run();
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(totals_of(read_bytes("res.qbr")), with_this_run(before));
  EXPECT_FALSE(file_exists("res.qbr-journal"));
  EXPECT_TRUE(std::filesystem::is_directory(path("res.qbr-journal-spare")));
}

// A run that cannot finish removes the spare with the journal: the failure may be a full
// disk, and the spare may be as large as the file.
TEST_F(JournalTest, FailedRunRemovesTheSpare) {
  configure({"RESULT res.qbr ACCUMULATE"});
  seed_file();
  ByteVector seeded = read_bytes("res.qbr");
  write_file("res.qbr-journal-spare", std::string(5000, 'x'));
  ChildOutcome outcome = run_in_child([this] {
    this_run();
    // The first flush of the file fails; the restore's own flush goes through.
    rt::services().file_fault = [flushes = 0](rt::FileOperation op, std::string_view name) mutable {
      bool fail = name == "res.qbr" && op == rt::FileOperation::flush && ++flushes == 1;
      return fail ? rt::IO_ERROR : rt::OK;
    };
    exit_entry();
  });
  EXPECT_EQ(outcome.exit_status, 8);
  EXPECT_EQ(read_bytes("res.qbr"), seeded);
  EXPECT_FALSE(file_exists("res.qbr-journal"));
  EXPECT_FALSE(file_exists("res.qbr-journal-spare"));
}

}  // namespace
}  // namespace qb::collector::testing

// Entries of older compilations: prune --keep-latest rewrites a results file with only
// each program's newest time stamp, and --latest shows the same selection without
// changing the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "qbr_support.h"
#include "results_input.h"
#include "runtime/services.h"

namespace qb::qbr::testing {
namespace {

using collector::MODE_BIT_MAP;
using collector::MODE_COUNTS;

constexpr const char* OLD_STAMP = "20261201080000";
constexpr const char* NEW_STAMP = "20261222090000";

class PruneTest : public QbrTest {
 protected:
  // Run 1: PROGA (4 blocks, old compilation) and PROGB. Run 2: PROGA recompiled with 2
  // blocks, run 1 of them. TIMESTAMP on, so PROGA gets a second entry; PROGB keeps its one.
  void SetUp() override {
    QbrTest::SetUp();
    configure({"RESULT all.qbr ACCUMULATE"});
    run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 4, {{1, 1}, {2, 1}, {3, 1}}, 1, OLD_STAMP},
                  {"/app/bin/PROGB.so", MODE_BIT_MAP, 3, {{1, 1}}, 1, OLD_STAMP}});
    set_time(16, 0);
    run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{2, 4}}, 1, NEW_STAMP}});
    before_ = read_bytes("all.qbr");
  }

  std::vector<std::pair<std::string, std::string>> entries_of(const std::string& name) {
    ResultsFile file;
    EXPECT_EQ(load_results(path(name), &file), "");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const EntryView& e : file.entries) {
      entries.emplace_back(e.fields.program_name(), e.fields.timestamp);
    }
    return entries;
  }
  std::vector<uint8_t> before_;
};

TEST_F(PruneTest, KeepLatestDropsTheOlderCompilationsEntries) {
  ASSERT_EQ(entries_of("all.qbr").size(), 3u);
  QbrOutcome o = qbr({"prune", "--keep-latest", "all.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "dropped PROGA.so (time stamp 20261201080000, entry at offset 339)\n"
            "all.qbr: kept 2 entries, dropped 1\n");
  using Entry = std::pair<std::string, std::string>;
  EXPECT_EQ(entries_of("all.qbr"),
            (std::vector<Entry>{{"PROGB.so", OLD_STAMP}, {"PROGA.so", NEW_STAMP}}));
  // The totals count each program once: 3 + 2 blocks, 1 + 1 executed.
  std::vector<std::string> lines = lines_of(qbr({"summary", "all.qbr"}).out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "All programs           5                                  2         40.0%");
  // The header keeps its date, time and run count; no temporary file is left.
  std::vector<uint8_t> after = read_bytes("all.qbr");
  EXPECT_TRUE(std::equal(before_.begin(), before_.begin() + 14, after.begin()));
  EXPECT_EQ(load_be16(after, collector::RH_RUN_COUNT), 2u);
  size_t files = 0;
  // (The recorder's runs that made the file keep its journal's spare beside it.)
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    files += !entry.is_directory() && !entry.path().string().ends_with("-journal-spare");
  EXPECT_EQ(files, 2u) << "quilbrane.ini and all.qbr";

  // Again: nothing to drop, the file stays byte for byte.
  QbrOutcome again = qbr({"prune", "--keep-latest", "all.qbr"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "all.qbr: every entry is its program's latest; file left as it was\n");
  EXPECT_EQ(read_bytes("all.qbr"), after);
}

TEST_F(PruneTest, ThroughALinkTheFileItNamesIsRewritten) {
  std::filesystem::create_symlink(path("all.qbr"), path("link.qbr"));
  ASSERT_EQ(qbr({"prune", "--keep-latest", "link.qbr"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.qbr")));
  EXPECT_EQ(entries_of("all.qbr").size(), 2u);
}

// The applications go on recording into the pruned file: it keeps its permissions and,
// where this process may set them (a privileged one, as the tests run), owner and group.
TEST_F(PruneTest, TheRewrittenFileKeepsItsPermissionsAndOwner) {
  const std::string file = path("all.qbr");
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  bool privileged = ::geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(::chown(file.c_str(), 1234, 2345), 0);
  }
  ASSERT_EQ(qbr({"prune", "--keep-latest", "all.qbr"}).status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  if (privileged) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
  }
  EXPECT_EQ(entries_of("all.qbr").size(), 2u);
}

// A run that ends holds its results file and rewrites it in place. A prune started
// meanwhile waits for it: the pruned file holds what the run wrote, instead of the run
// going to a file the prune has already replaced.
TEST_F(PruneTest, WaitsForARunThatHoldsTheFile) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the recorder holds the file at the end of a run, then writes its run count.
    rt::FileHandle handle = 0;
    if (rt::open_file("all.qbr", rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle) != rt::OK) {
      ::_exit(2);
    }
    char signal = 'x';
    if (::write(ready[1], &signal, 1) != 1) ::_exit(3);
    ::usleep(300 * 1000);
    uint8_t runs[2] = {0, 3};
    if (rt::write_file(handle, collector::RH_RUN_COUNT, 2, 0, runs) != rt::OK) ::_exit(4);
    ::_exit(rt::close_file(handle) == rt::OK ? 0 : 5);
  }
  ::close(ready[1]);
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::close(ready[0]);
  QbrOutcome o = qbr({"prune", "--keep-latest", "all.qbr"});
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(load_be16(read_bytes("all.qbr"), collector::RH_RUN_COUNT), 3u)
      << "the run written during the prune is lost";
  EXPECT_EQ(entries_of("all.qbr").size(), 2u);
}

TEST_F(PruneTest, LatestShowsTheSelectionAndLeavesTheFile) {
  ASSERT_EQ(qbr({"merge", "-o", "pruned.qbr", "all.qbr"}).status, 0);
  ASSERT_EQ(qbr({"prune", "--keep-latest", "pruned.qbr"}).status, 0);
  for (const char* command : {"summary", "show"}) {
    QbrOutcome latest = qbr({command, "--latest", "all.qbr"});
    QbrOutcome pruned = qbr({command, "pruned.qbr"});
    ASSERT_EQ(latest.status, 0) << latest.err;
    std::string expected = pruned.out;
    // The same lines, under the file's own name.
    for (size_t at; (at = expected.find("pruned.qbr")) != std::string::npos;) {
      expected.replace(at, 10, "all.qbr   ");
    }
    if (std::string(command) == "show") expected = pruned.out;
    EXPECT_EQ(latest.out, expected) << command;
  }
  nlohmann::json latest = nlohmann::json::parse(qbr({"export", "--latest", "all.qbr"}).out);
  EXPECT_EQ(latest["latest_only"], true);
  ASSERT_EQ(latest["programs"].size(), 2u);
  EXPECT_EQ(latest["programs"][0]["program"], "PROGB.so");
  EXPECT_EQ(latest["programs"][1]["timestamp"], NEW_STAMP);
  EXPECT_EQ(latest["programs"][1]["never_executed"], nlohmann::json::array({1}));
  EXPECT_EQ(read_bytes("all.qbr"), before_);
  // Without --latest every entry counts: 4 + 3 + 2 blocks.
  EXPECT_NE(qbr({"summary", "all.qbr"}).out.find("\nAll programs           9"), std::string::npos);
}

TEST_F(PruneTest, DamagedFileIsRefusedUntouched) {
  std::vector<uint8_t> cut(before_.begin(), before_.begin() + 400);
  write_file("cut.qbr", std::string(cut.begin(), cut.end()));
  QbrOutcome damaged = qbr({"prune", "--keep-latest", "cut.qbr"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err, "qbr: cut.qbr: header: end offset " + std::to_string(before_.size()) +
                             " is past the end of the file (400 bytes)\n");
  EXPECT_EQ(read_bytes("cut.qbr"), cut);
}

// Keeping the latest is the only pruning there is, so it needs no option.
TEST_F(PruneTest, WithoutTheOptionItKeepsTheLatest) {
  write_file("copy.qbr", std::string(before_.begin(), before_.end()));
  QbrOutcome bare = qbr({"prune", "all.qbr"});
  EXPECT_EQ(bare.status, 0) << bare.err;
  QbrOutcome named = qbr({"prune", "--keep-latest", "copy.qbr"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(read_bytes("all.qbr"), read_bytes("copy.qbr"));
  EXPECT_NE(read_bytes("all.qbr"), before_);
}

// The summary of a file with two compilations of PROGA tells them apart by their compile
// time stamps and says how to count each program once.
TEST_F(PruneTest, SummaryTellsCompilationsApartAndHintsAtLatestAndPrune) {
  QbrOutcome o = qbr({"summary", "all.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Programs with an entry per compilation (compile time stamps):\n"
                       "  PROGA.so  compiled 2026-12-01T08:00:00, 3 of 4 blocks executed\n"
                       "  PROGA.so  compiled 2026-12-22T09:00:00, 1 of 2 blocks executed\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.err.find("--latest counts only each program's newest, and qbr prune "
                       "--keep-latest removes the older ones"),
            std::string::npos)
      << o.err;
  QbrOutcome latest = qbr({"summary", "--latest", "all.qbr"});
  EXPECT_EQ(latest.out.find("Programs with an entry per compilation"), std::string::npos);
  EXPECT_EQ(latest.err, "");
}

}  // namespace
}  // namespace qb::qbr::testing

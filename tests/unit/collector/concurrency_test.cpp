// Several real processes against one results file, with the real pauses: a file held
// longer than the waiting bound ends the run with fatal error 10/00006 and leaves the
// holder's file alone; a file held for a shorter time is waited for; many processes
// ending their runs at the same moment all get their turn and lose nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "collector/entries.h"
#include "collector/results_file.h"
#include "results_support.h"
#include "runtime/real_services.h"

namespace qb::collector::testing {
namespace {

using Clock = std::chrono::steady_clock;
using ::testing::Contains;

void real_pauses() {
  rt::services().sleep = [](uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
}

// The production pause itself: waits for a file in use then watch for its release.
void production_pauses() { rt::services().sleep = rt::real_sleep; }

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class ConcurrencyTest : public CollectorTest {
 protected:
  // One run of a process: two programs entered (one of them twice) and recorded in, then
  // the end of the run.
  void one_run() {
    Block a = make_block(MODE_COUNTS, 5);
    enter_as("/app/bin/PROGA.so", a);
    enter(a);
    a.buffer()[2] = 1;
    Block b = make_block(MODE_BIT_MAP, 9);
    enter_as("/app/bin/PROGB.so", b);
    b.buffer()[0] = 0x01;
    exit_entry();
  }

  // A process that holds the results file exclusively for the given time, or until
  // release_holder() is called, whichever comes first. Returns once it holds the file.
  pid_t hold_results_file(std::chrono::milliseconds hold) {
    int ready[2];
    int release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
      close(ready[0]);
      close(release[1]);
      rt::FileHandle handle = 0;
      rt::Status status = rt::open_file("res.qbr", rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
      char held = status == rt::OK ? 'y' : 'n';
      ssize_t ignored = write(ready[1], &held, 1);
      (void)ignored;
      pollfd until_released{release[0], POLLIN, 0};
      poll(&until_released, 1, static_cast<int>(hold.count()));
      rt::close_file(handle);
      _exit(status == rt::OK ? 0 : 1);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char held = 0;
    EXPECT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y') << "the holder could not open the file";
    return holder;
  }

  // processes x runs, all released at the same moment, against one accumulating file.
  void contend(int processes, int runs, void (*pauses)() = real_pauses) {
    configure({"RESULT res.qbr ACCUMULATE"});
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        pauses();
        rt::services().display = [](std::string_view) {};
        char c;
        ssize_t ignored = read(go[0], &c, 1);  // end of file: everybody starts
        (void)ignored;
        for (int r = 0; r < runs; ++r) one_run();
        _exit(0);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    Clock::time_point start = Clock::now();
    int failed = 0;
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "processes that lost their run";
    RecordProperty("seconds", std::to_string(seconds_since(start)));

    uint32_t total = static_cast<uint32_t>(processes * runs);
    ByteVector file = read_bytes("res.qbr");
    EXPECT_EQ(run_count(file), total);
    std::vector<StoredEntry> entries = walk_entries(file);
    ASSERT_EQ(entries.size(), 2u);
    // Newest registration first in the run that created the entries.
    EXPECT_EQ(entries[0].program(), "PROGB.so");
    EXPECT_EQ(entries[0].call_count(), total);
    EXPECT_EQ(entries[1].program(), "PROGA.so");
    EXPECT_EQ(entries[1].call_count(), 2 * total);
    // The one cell each run counted holds the number of runs.
    EXPECT_EQ(load_be24(ConstBytes(entries[1].bytes), PROGRAM_RECORD_SIZE), total);
  }

  void release_holder() {
    if (release_fd_ >= 0) close(release_fd_);
    release_fd_ = -1;
  }

  void TearDown() override {
    release_holder();
    CollectorTest::TearDown();
  }

  int release_fd_ = -1;
};

TEST_F(ConcurrencyTest, FileHeldLongerThanTheBoundIsFatalErrorSixAfterAboutTenSeconds) {
  ByteVector original = results_bytes(3, {entry_bytes({})});
  write_file("res.qbr", as_string(original));
  configure({"RESULT res.qbr ACCUMULATE"});
  // The holder keeps the file until the run has given up, however slow the machine: the
  // bound counts the pauses the run asked for, and a loaded machine oversleeps them.
  pid_t holder = hold_results_file(std::chrono::milliseconds(60000));
  Clock::time_point start = Clock::now();
  ChildOutcome outcome = run_in_child([this] {
    real_pauses();
    one_run();
  });
  double waited = seconds_since(start);
  release_holder();
  RecordProperty("seconds", std::to_string(waited));
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 6);
  EXPECT_THAT(outcome.console, Contains("res.qbr"));
  EXPECT_GE(waited, 9.5);
  EXPECT_LE(waited, 20.0);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(read_bytes("res.qbr"), original);
}

TEST_F(ConcurrencyTest, FileHeldForAShorterTimeIsWaitedFor) {
  write_file("res.qbr", as_string(results_bytes(3, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  pid_t holder = hold_results_file(std::chrono::milliseconds(1500));
  Clock::time_point start = Clock::now();
  ChildOutcome outcome = run_in_child([this] {
    real_pauses();
    one_run();
  });
  double waited = seconds_since(start);
  RecordProperty("seconds", std::to_string(waited));
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_GE(waited, 1.3);
  EXPECT_LE(waited, 8.0);
  EXPECT_EQ(run_count(read_bytes("res.qbr")), 4);
}

// With the production wait, a released file is taken at once, not at the next pause.
TEST_F(ConcurrencyTest, FileReleasedIsTakenAtOnceWithTheProductionWait) {
  write_file("res.qbr", as_string(results_bytes(3, {})));
  configure({"RESULT res.qbr ACCUMULATE"});
  pid_t holder = hold_results_file(std::chrono::milliseconds(60000));
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(done[0]);
    close(release_fd_);  // only the test lets the holder go
    production_pauses();
    rt::services().display = [](std::string_view) {};
    one_run();
    char byte = 1;
    ssize_t ignored = write(done[1], &byte, 1);
    (void)ignored;
    _exit(0);
  }
  close(done[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the run waits meanwhile
  Clock::time_point released = Clock::now();
  release_holder();
  char byte = 0;
  EXPECT_EQ(read(done[0], &byte, 1), 1);
  double after_release_ms = seconds_since(released) * 1000;
  close(done[0]);
  int status = 0;
  waitpid(child, &status, 0);
  waitpid(holder, &status, 0);
  RecordProperty("ms_after_release", std::to_string(after_release_ms));
  std::cout << "[ figures  ] run done " << after_release_ms << " ms after the release\n";
  EXPECT_LT(after_release_ms, 250.0);
  EXPECT_EQ(run_count(read_bytes("res.qbr")), 4);
}

TEST_F(ConcurrencyTest, EightProcessesOfTwentyFiveRunsLoseNothing) { contend(8, 25); }

TEST_F(ConcurrencyTest, SixteenProcessesOfTenRunsWithTheProductionWaitLoseNothing) {
  contend(16, 10, production_pauses);
}

TEST_F(ConcurrencyTest, SixteenProcessesOfTenRunsLoseNothing) { contend(16, 10); }

}  // namespace
}  // namespace qb::collector::testing

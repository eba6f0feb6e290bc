// Byte-stream files: statuses, sizes, large offsets, access and deny modes between handles
// and between processes, record locks, fault injection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/services.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qb::rt {
namespace {

using test::padded;
using test::read_whole_file;
using test::run_in_child;
using test::TempDir;
using test::write_whole_file;

// Runs the byte-stream file calls against real files in a directory object that each test gets for
// itself. A test usually prepares content with plain helpers, opens or creates the file through
// the runtime, checks the status of each call, and then reads the file from outside the runtime to
// confirm what reached it. Sharing and record locks are tried between handles of one process and
// between processes, where a child does the second open and reports back by output or exit code.
// Replaced services are shared by the whole process, so the fixture restores them after each test.
class StreamFiles : public ::testing::Test {
 protected:
  // This runs even when a fatal assertion ended the test early, so the next test never calls a
  // hook that captured this test's locals.
  void TearDown() override { restore_services(); }
  // Gives the padded name field that the runtime calls take; the helpers that check content take
  // the plain path from dir.file instead.
  std::string name(const std::string& file) const { return padded(dir.file(file)); }
  TempDir dir;
};

TEST_F(StreamFiles, OpenOfAbsentFileGivesFileNotFound) {
  FileHandle handle = 0;
  EXPECT_EQ(open_file(name("absent.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), FILE_NOT_FOUND);
  // A missing directory on the way gives the same status as a missing file, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(open_file(name("no-dir/absent.qbr"), ACCESS_READ, DENY_NONE, 0, &handle),
            FILE_NOT_FOUND);
}

// An open never waits, whatever the name turns out to be, and the handle tells whether it
// is a regular file. A FIFO with no writer would make a blocking open wait for ever (an
// alarm ends the test process should it do so again).
TEST_F(StreamFiles, OpenNeverWaitsAndTellsARegularFile) {
  write_whole_file(dir.file("plain.txt"), "x");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Case {
    std::string name;
    uint8_t access;
    bool regular;
  };
  // The pipe appears with both access modes because they differ underneath: a read-only open is
  // the one that blocks for want of a writer, while on Linux a read-write open of a FIFO counts as
  // its own writer.
  const Case cases[] = {{dir.file("plain.txt"), ACCESS_READ, true},
                        {dir.file("pipe"), ACCESS_READ, false},
                        {dir.file("pipe"), ACCESS_READ_WRITE, false},
                        {"/dev/null", ACCESS_READ, false},
                        {"/dev/zero", ACCESS_READ, false}};
  alarm(20);
  for (const Case& c : cases) {
    FileHandle handle = 0;
    ASSERT_EQ(open_file(padded(c.name), c.access, DENY_NONE, 0, &handle), OK) << c.name;
    EXPECT_EQ(is_regular_file(handle), c.regular) << c.name;
    // Only the regular file is read, since the FIFO has no writer and so nothing to deliver.
    if (c.regular) {
      char byte = 0;
      uint64_t offset = 0;
      EXPECT_EQ(read_file(handle, &offset, 1, 0, &byte), OK) << "a regular file reads as before";
    }
    EXPECT_EQ(close_file(handle), OK);
  }
  // Cancels the pending alarm, which would otherwise end the process during some later test.
  alarm(0);
  // Handle 0 is not an open file, and this query answers false for it instead of giving a status.
  EXPECT_FALSE(is_regular_file(0));
}

TEST_F(StreamFiles, CreateWriteReadAndSize) {
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("data.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  ASSERT_EQ(write_file(handle, 0, 5, 0, "hello"), OK);
  // Starts at 10 while the file ends at 5, so bytes 5 to 9 become a gap that must read as zeros,
  // and the size is 10 + 3 = 13.
  ASSERT_EQ(write_file(handle, 10, 3, 0, "end"), OK);
  uint64_t size = 0;
  // With READ_FLAG_SIZE the offset argument works in the other direction: it receives the file
  // size. With length 0 no buffer is needed.
  ASSERT_EQ(read_file(handle, &size, 0, READ_FLAG_SIZE, nullptr), OK);
  EXPECT_EQ(size, 13u);
  char buffer[13] = {};
  uint64_t offset = 0;
  ASSERT_EQ(read_file(handle, &offset, 13, 0, buffer), OK);
  // The explicit length 13 keeps the five embedded zeros, at which a plain C string would end.
  EXPECT_EQ(std::string(buffer, 13), std::string("hello\0\0\0\0\0end", 13));
  EXPECT_EQ(offset, 0u);  // the position field is the caller's; a read does not move it
  ASSERT_EQ(close_file(handle), OK);
  EXPECT_EQ(read_whole_file(dir.file("data.bin")), std::string("hello\0\0\0\0\0end", 13));
}

TEST_F(StreamFiles, ReadPastTheEndGivesWhatThereIsAndEndOfFile) {
  write_whole_file(dir.file("short.txt"), "abc");
  FileHandle handle = 0;
  ASSERT_EQ(open_file(name("short.txt"), ACCESS_READ, DENY_WRITE, 0, &handle), OK);
  char buffer[8];
  // The marker lets bytes that the read left alone be told from bytes it delivered.
  std::memset(buffer, '#', sizeof buffer);
  uint64_t offset = 1;
  // From offset 1 a three-byte file has two bytes left. A request for 8 delivers those two, leaves
  // the other six markers in place, and still answers END_OF_FILE although data was transferred.
  EXPECT_EQ(read_file(handle, &offset, 8, 0, buffer), END_OF_FILE);
  EXPECT_EQ(std::string(buffer, 8), "bc######");
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, CreateReplacesTheContentOfAnExistingFile) {
  write_whole_file(dir.file("old.qbr"), "previous content");
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("old.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  // Starts nonzero, so that the 0 expected below can only come from the call itself.
  uint64_t size = 99;
  ASSERT_EQ(read_file(handle, &size, 0, READ_FLAG_SIZE, nullptr), OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(close_file(handle), OK);
}

// Offsets beyond 4 GiB are handled: the data lands there and nothing below is disturbed.
TEST_F(StreamFiles, OffsetsBeyond4GiBAreHandledWithoutCorruption) {
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("big.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  ASSERT_EQ(write_file(handle, 0, 8, 0, "HEADER01"), OK);
  const uint64_t far = (uint64_t{5} << 30) + 8;  // 5 GiB + 8, not representable in 32 bits
  Status far_write = write_file(handle, far, 8, 0, "FARAWAY!");
  if (far_write == DISK_FULL) GTEST_SKIP() << "file system refuses sparse 5 GiB files";
  ASSERT_EQ(far_write, OK);
  uint64_t size = 0;
  ASSERT_EQ(read_file(handle, &size, 0, READ_FLAG_SIZE, nullptr), OK);
  EXPECT_EQ(size, far + 8);
  char buffer[8];
  uint64_t offset = far;
  ASSERT_EQ(read_file(handle, &offset, 8, 0, buffer), OK);
  EXPECT_EQ(std::string(buffer, 8), "FARAWAY!");
  // far is 0x140000008, so its low 32 bits are 0x40000008, which is 1 GiB + 8. That place lies in
  // the hole between the two writes and must still read as zeros.
  offset = far & 0xFFFFFFFFu;  // where a truncated offset would have written
  ASSERT_EQ(read_file(handle, &offset, 8, 0, buffer), OK);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
  offset = 0;
  ASSERT_EQ(read_file(handle, &offset, 8, 0, buffer), OK);
  EXPECT_EQ(std::string(buffer, 8), "HEADER01");
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, OffsetsThatCannotBeRepresentedAreRefused) {
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("edge.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  char buffer[4] = {};
  // Adding the length 4 to this offset wraps around to 2, so a check that looked only at the end
  // of the range would let it pass.
  uint64_t offset = UINT64_MAX - 1;
  EXPECT_EQ(write_file(handle, offset, 4, 0, "abcd"), BAD_PARAMETER);
  EXPECT_EQ(read_file(handle, &offset, 4, 0, buffer), BAD_PARAMETER);
  EXPECT_EQ(get_record_lock(handle, offset, 1, 4), BAD_PARAMETER);
  // A size of 0 shows that the refused write did not extend the file before it was turned down.
  uint64_t size = 0;
  ASSERT_EQ(read_file(handle, &size, 0, READ_FLAG_SIZE, nullptr), OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, AccessModeIsEnforcedOnTheHandle) {
  write_whole_file(dir.file("modes.txt"), "data");
  FileHandle reader = 0;
  FileHandle writer = 0;
  // DENY_NONE on both handles lets them coexist, so the refusals below come from each handle's own
  // access mode and not from sharing.
  ASSERT_EQ(open_file(name("modes.txt"), ACCESS_READ, DENY_NONE, 0, &reader), OK);
  ASSERT_EQ(open_file(name("modes.txt"), ACCESS_WRITE, DENY_NONE, 0, &writer), OK);
  char buffer[4];
  uint64_t offset = 0;
  EXPECT_EQ(write_file(reader, 0, 1, 0, "X"), ACCESS_DENIED);
  EXPECT_EQ(read_file(writer, &offset, 4, 0, buffer), ACCESS_DENIED);
  EXPECT_EQ(close_file(reader), OK);
  EXPECT_EQ(close_file(writer), OK);
  EXPECT_EQ(read_whole_file(dir.file("modes.txt")), "data");
}

TEST_F(StreamFiles, HandlesAndModesAreChecked) {
  FileHandle handle = 0;
  char buffer[1];
  uint64_t offset = 0;
  EXPECT_EQ(read_file(12345, &offset, 1, 0, buffer), INVALID_HANDLE);
  EXPECT_EQ(write_file(0, 0, 1, 0, buffer), INVALID_HANDLE);
  EXPECT_EQ(close_file(777), INVALID_HANDLE);
  // Access 0 and deny mode 4 are each passed beside a valid other mode, so each check is tested
  // alone.
  EXPECT_EQ(create_file(name("m.bin"), 0, DENY_ALL, 0, &handle), BAD_PARAMETER);
  EXPECT_EQ(create_file(name("m.bin"), ACCESS_READ_WRITE, 4, 0, &handle), BAD_PARAMETER);
  ASSERT_EQ(create_file(name("m.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  EXPECT_EQ(close_file(handle), OK);
  EXPECT_EQ(close_file(handle), INVALID_HANDLE);
  // A directory is found but cannot be opened as a file, even for reading only, hence
  // ACCESS_DENIED and not FILE_NOT_FOUND.
  EXPECT_EQ(open_file(padded(dir.path()), ACCESS_READ, DENY_NONE, 0, &handle), ACCESS_DENIED);
}

TEST_F(StreamFiles, QuotedNameMayHoldBlanks) {
  FileHandle handle = 0;
  // The quotes are part of the field and mark where the name ends, so the blank inside is not
  // taken for padding. The file on disk carries no quotes in its name.
  std::string field = padded('"' + dir.file("with blank.txt") + '"');
  ASSERT_EQ(create_file(field, ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  ASSERT_EQ(write_file(handle, 0, 2, 0, "ok"), OK);
  ASSERT_EQ(close_file(handle), OK);
  EXPECT_EQ(read_whole_file(dir.file("with blank.txt")), "ok");
}

// Second opener against a holder, in one process (each open is its own holder).
struct ShareCase {
  const char* label;
  // A conflict can come from either side: the holder's deny mode against the access now asked for,
  // or the new deny mode against the access the holder already has.
  uint8_t held_access, held_deny, access, deny;
  // A create replaces the content, so a holder that denies writing refuses it even with an access
  // mode that it would admit for a plain open.
  bool create;
  Status expected;
};

class ShareModes : public StreamFiles, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareModes, SecondOpenMeetsTheFirstOnesModes) {
  const ShareCase& c = GetParam();
  write_whole_file(dir.file("shared.dat"), "original");
  FileHandle holder = 0;
  ASSERT_EQ(open_file(name("shared.dat"), c.held_access, c.held_deny, 0, &holder), OK);
  FileHandle second = 0;
  Status status = c.create ? create_file(name("shared.dat"), c.access, c.deny, 0, &second)
                           : open_file(name("shared.dat"), c.access, c.deny, 0, &second);
  EXPECT_EQ(status, c.expected);
  if (status == OK) {
    EXPECT_EQ(close_file(second), OK);
  }
  EXPECT_EQ(close_file(holder), OK);
  // A refused create has to be turned down before it truncates, or the holder would lose its
  // content while the caller is told that nothing happened.
  if (c.expected != OK) {
    EXPECT_EQ(read_whole_file(dir.file("shared.dat")), "original");
  }
}

// Each label becomes the suffix of a test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareModes,
    ::testing::Values(
        ShareCase{"ExclusiveRefusesReader", 3, DENY_ALL, 1, DENY_NONE, false, FILE_IN_USE},
        ShareCase{"ExclusiveRefusesExclusive", 3, DENY_ALL, 3, DENY_ALL, false, FILE_IN_USE},
        ShareCase{"ExclusiveRefusesCreate", 3, DENY_ALL, 3, DENY_ALL, true, FILE_IN_USE},
        ShareCase{"DenyWriteAdmitsReader", 1, DENY_WRITE, 1, DENY_WRITE, false, OK},
        ShareCase{"DenyWriteRefusesWriter", 1, DENY_WRITE, 3, DENY_NONE, false, FILE_IN_USE},
        ShareCase{"DenyWriteRefusesCreate", 1, DENY_WRITE, 1, DENY_NONE, true, FILE_IN_USE},
        ShareCase{"WriterRefusesDenyWrite", 3, DENY_NONE, 1, DENY_WRITE, false, FILE_IN_USE},
        ShareCase{"ReaderRefusesExclusive", 1, DENY_NONE, 3, DENY_ALL, false, FILE_IN_USE},
        ShareCase{"DenyNoneAdmitsWriter", 3, DENY_NONE, 3, DENY_NONE, false, OK},
        ShareCase{"DenyReadRefusesReader", 2, 2, 1, DENY_NONE, false, FILE_IN_USE},
        ShareCase{"DenyReadAdmitsWriter", 2, 2, 2, DENY_NONE, false, OK}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StreamFiles, ExclusiveHolderInAnotherProcessRefusesOpenAndCreate) {
  write_whole_file(dir.file("results.qbr"), "RESULTS-CONTENT");
  FileHandle handle = 0;
  ASSERT_EQ(open_file(name("results.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);

  // Runs in a child once while the parent holds the file and once after the release. It reports
  // both statuses as text, because a failed assertion in a child would not count in the parent's
  // result.
  auto attempt = [&] {
    FileHandle other = 0;
    std::string outcome;
    Status opened = open_file(name("results.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &other);
    outcome += std::to_string(opened) + " ";
    // This close must come before the create: each open is its own holder, so the child would
    // otherwise be refused by its own first handle.
    if (opened == OK) close_file(other);
    Status created = create_file(name("results.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &other);
    outcome += std::to_string(created);
    if (created == OK) close_file(other);
    test::emit(outcome);
    return 0;
  };
  test::ChildResult held = run_in_child(attempt);
  EXPECT_EQ(held.output, std::to_string(FILE_IN_USE) + " " + std::to_string(FILE_IN_USE));
  EXPECT_EQ(read_whole_file(dir.file("results.qbr")), "RESULTS-CONTENT");

  ASSERT_EQ(close_file(handle), OK);
  test::ChildResult released = run_in_child(attempt);
  EXPECT_EQ(released.output, "0 0");
  EXPECT_EQ(read_whole_file(dir.file("results.qbr")), "");  // the create went through
}

// Several processes contend for one file with exclusive opens: each increments a counter
// in it. A lost update would show two holders at once.
TEST_F(StreamFiles, ExclusiveOpenAdmitsOneProcessAtATime) {
  write_whole_file(dir.file("counter.bin"), std::string(8, '\0'));
  constexpr int PROCESSES = 4;
  constexpr int ROUNDS = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < PROCESSES; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop header has no increment. A round counts only after a completed update, so a
      // FILE_IN_USE answer repeats the same round.
      for (int round = 0; round < ROUNDS;) {
        FileHandle handle = 0;
        Status status = open_file(name("counter.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle);
        if (status == FILE_IN_USE) {
          usleep(100);  // let the holder finish on a busy machine
          continue;
        }
        // The exit codes 1, 2 and 3 tell the parent whether the open, the read or the write
        // failed. _exit also keeps the child from going on with the test or destroying the fixture
        // it got through fork.
        if (status != OK) _exit(1);
        uint64_t value = 0;
        uint64_t offset = 0;
        if (read_file(handle, &offset, 8, 0, &value) != OK) _exit(2);
        // Only the exclusive open protects this read, increment and write. With two holders at
        // once, both could read 7 and both store 8, and the final total would be one short.
        ++value;
        if (write_file(handle, 0, 8, 0, &value) != OK) _exit(3);
        close_file(handle);
        ++round;
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string content = read_whole_file(dir.file("counter.bin"));
  ASSERT_EQ(content.size(), 8u);
  uint64_t value = 0;
  // The children stored the counter as the raw bytes of a uint64_t, so it is copied back the same
  // way. Four processes with 50 rounds each must give 200.
  std::memcpy(&value, content.data(), 8);
  EXPECT_EQ(value, uint64_t{PROCESSES * ROUNDS});
}

TEST_F(StreamFiles, HolderThatDiesReleasesTheFile) {
  write_whole_file(dir.file("crash.qbr"), "x");
  test::ChildResult child = run_in_child([&] {
    FileHandle handle = 0;
    if (open_file(name("crash.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle) != OK) return 1;
    // The process ends with its handle still open, so only its death can release the file.
    _exit(0);  // no close
  });
  ASSERT_TRUE(child.exited);
  // Exit status 0 confirms that the child really had the exclusive open. Without this check the
  // open below could succeed simply because nothing was ever held.
  ASSERT_EQ(child.exit_status, 0);
  FileHandle handle = 0;
  EXPECT_EQ(open_file(name("crash.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, RecordLockIsSeenByAnotherProcess) {
  write_whole_file(dir.file("locked.qbr"), "0123456789");
  FileHandle handle = 0;
  ASSERT_EQ(open_file(name("locked.qbr"), ACCESS_READ_WRITE, DENY_NONE, 0, &handle), OK);
  // Both sides open with DENY_NONE, so the refusal the child sees for byte 0 comes from this
  // one-byte lock and not from the share modes.
  ASSERT_EQ(get_record_lock(handle, 0, 1, 4), OK);

  auto try_locks = [&] {
    FileHandle mine = 0;
    if (open_file(name("locked.qbr"), ACCESS_READ_WRITE, DENY_NONE, 0, &mine) != OK) return 1;
    std::string outcome = std::to_string(get_record_lock(mine, 0, 1, 4)) + " ";
    outcome += std::to_string(get_record_lock(mine, 1, 1, 4));  // the next byte is free
    close_file(mine);
    test::emit(outcome);
    return 0;
  };
  EXPECT_EQ(run_in_child(try_locks).output, std::to_string(RECORD_LOCKED) + " 0");
  ASSERT_EQ(free_record_lock(handle, 0, 1, 0), OK);
  // The first child also locked byte 1. That this child gets it shows that the lock did not
  // outlive its holder.
  EXPECT_EQ(run_in_child(try_locks).output, "0 0");
  EXPECT_EQ(free_record_lock(handle, 0, 1, 0), OK);  // releasing a lock not held does no harm
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, RecordLockOfTheResultsFileDoesNotLookLikeAShare) {
  // A lock on byte 0 must not make the file look held: others can still open it.
  write_whole_file(dir.file("r.qbr"), "x");
  FileHandle handle = 0;
  ASSERT_EQ(open_file(name("r.qbr"), ACCESS_READ_WRITE, DENY_NONE, 0, &handle), OK);
  ASSERT_EQ(get_record_lock(handle, 0, 1, 4), OK);
  FileHandle other = 0;
  EXPECT_EQ(open_file(name("r.qbr"), ACCESS_READ_WRITE, DENY_NONE, 0, &other), OK);
  EXPECT_EQ(close_file(other), OK);
  EXPECT_EQ(get_record_lock(handle, 0, 0, 4), BAD_PARAMETER);  // a lock needs a length
  EXPECT_EQ(close_file(handle), OK);
}

TEST_F(StreamFiles, InjectedFaultFailsTheOperationWithoutTouchingTheFile) {
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("fault.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  ASSERT_EQ(write_file(handle, 0, 4, 0, "good"), OK);
  int writes_seen = 0;
  // The hook sees the operation and the plain, unpadded file name. OK lets the real operation go
  // ahead; another status becomes the result of the call, and the file stays as it was. The write
  // of "good" came before the hook and is not counted.
  services().file_fault = [&](FileOperation operation, std::string_view file) -> Status {
    if (operation != FileOperation::write) return OK;
    ++writes_seen;
    EXPECT_EQ(file, dir.file("fault.bin"));
    return writes_seen == 2 ? DISK_FULL : OK;  // the second write fails
  };
  EXPECT_EQ(write_file(handle, 4, 4, 0, "more"), OK);
  // This is the second counted write, so "good" stays at offset 0. The handle remains usable, and
  // the next write still lands at 8.
  EXPECT_EQ(write_file(handle, 0, 4, 0, "BAD!"), DISK_FULL);
  EXPECT_EQ(write_file(handle, 8, 4, 0, "last"), OK);
  EXPECT_EQ(close_file(handle), OK);
  EXPECT_EQ(read_whole_file(dir.file("fault.bin")), "goodmorelast");

  // A create is announced as its own kind of operation, so this hook can fail it while other
  // operations pass.
  services().file_fault = [](FileOperation operation, std::string_view) -> Status {
    return operation == FileOperation::create ? IO_ERROR : OK;
  };
  EXPECT_EQ(create_file(name("fault.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), IO_ERROR);
  EXPECT_EQ(read_whole_file(dir.file("fault.bin")), "goodmorelast");  // not truncated
}

// ---- Truncation, and the wait for a file another open holds ---------------------------

TEST_F(StreamFiles, TruncateCutsAndExtendsWithZeros) {
  FileHandle handle = 0;
  ASSERT_EQ(create_file(name("cut.bin"), ACCESS_READ_WRITE, DENY_ALL, 0, &handle), OK);
  ASSERT_EQ(write_file(handle, 0, 6, 0, "abcdef"), OK);
  EXPECT_EQ(truncate_file(handle, 2), OK);
  // Growing back to 4 must append zeros. If "cd" showed up again, the bytes cut off before would
  // have survived.
  EXPECT_EQ(truncate_file(handle, 4), OK);
  EXPECT_EQ(close_file(handle), OK);
  EXPECT_EQ(read_whole_file(dir.file("cut.bin")), std::string("ab\0\0", 4));
  EXPECT_EQ(truncate_file(handle, 0), INVALID_HANDLE);
}

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, and gives a negative value when b is earlier than a.
double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// With the real pause, a waiter sees the release within a millisecond or so, where a
// fixed pause of 10 ms would see it 5 ms late on average.
TEST_F(StreamFiles, WaitForReleaseReturnsSoonAfterTheHolderLetsGo) {
  write_whole_file(dir.file("held.qbr"), "x");
  std::vector<double> late;
  // An odd number of rounds gives a true middle value: index 7 of the 15 sorted delays.
  for (int i = 0; i < 15; ++i) {
    FileHandle holder = 0;
    ASSERT_EQ(open_file(name("held.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &holder), OK);
    Clock::time_point released;
    std::thread letting_go([&] {
      // The hold lasts 3 to 7 ms depending on the round, so the release does not always fall at
      // the same point of the wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 5));
      // Taken before the close, so the measured delay includes the time the close itself needs.
      released = Clock::now();
      close_file(holder);
    });
    wait_for_release(name("held.qbr"), 1000);
    Clock::time_point returned = Clock::now();
    // The join must come before released is read, because it orders the thread's write before this
    // use and ends the thread's references to the locals.
    letting_go.join();
    late.push_back(ms_between(released, returned));
  }
  std::sort(late.begin(), late.end());
  // The median is tested because a few rounds may be slow on a busy machine; the worst delay is
  // only printed.
  EXPECT_LT(late[late.size() / 2], 2.0) << "median delay after the release, in ms";
  std::cout << "[ figures  ] wait after release: median " << late[late.size() / 2] << " ms, worst "
            << late.back() << " ms\n";
}

TEST_F(StreamFiles, WaitForReleaseKeepsItsBoundAndReturnsAtOnceForAFreeFile) {
  write_whole_file(dir.file("held.qbr"), "x");
  Clock::time_point start = Clock::now();
  wait_for_release(name("held.qbr"), 1000);
  // The bound is 1000 ms, so a return within 50 ms shows that the wait did not simply run out.
  EXPECT_LT(ms_between(start, Clock::now()), 50.0) << "nobody holds it";

  FileHandle holder = 0;
  ASSERT_EQ(open_file(name("held.qbr"), ACCESS_READ_WRITE, DENY_ALL, 0, &holder), OK);
  start = Clock::now();
  // The holder keeps the file throughout, so the call has to use up its whole bound of 30 ms. The
  // upper limit of 500 only leaves room for slow scheduling.
  wait_for_release(name("held.qbr"), 30);
  double waited = ms_between(start, Clock::now());
  EXPECT_GE(waited, 30.0);
  EXPECT_LT(waited, 500.0);
  close_file(holder);
}

TEST_F(StreamFiles, WaitForReleaseGoesThroughAReplacedPause) {
  std::vector<uint32_t> pauses;
  services().sleep = [&pauses](uint32_t ms) { pauses.push_back(ms); };
  // No such file was created, yet the hook gets the whole bound in one call. With a replaced pause
  // the wait is neither split into short steps nor ended early.
  wait_for_release(name("whatever.qbr"), 10);
  EXPECT_EQ(pauses, std::vector<uint32_t>{10});
}

}  // namespace
}  // namespace qb::rt

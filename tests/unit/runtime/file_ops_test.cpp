// Delete, rename, check-exist, ensure-exists, create-directory and locate (with environment
// expansion).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/bytes.h"
#include "runtime/services.h"
#include "support/temp_dir.h"

namespace qb::rt {
namespace {

using test::file_exists;
using test::padded;
using test::read_whole_file;
using test::TempDir;
using test::write_whole_file;

// Runs the file services on real files in a temporary directory and checks both the returned
// status and what is left on disk. Names are passed as blank-padded fields, which name() builds
// for a file in the fixture's directory. InjectedFaults performs each operation twice, first with
// a fault hook set in services() and then without it. Locate sets environment variables and reads
// the expanded name back from an area that begins with its own length.
class FileOps : public ::testing::Test {
 protected:
  std::string name(const std::string& file) const { return padded(dir.file(file)); }
  TempDir dir;
};

TEST_F(FileOps, DeleteRemovesAFileAndReportsAnAbsentOne) {
  write_whole_file(dir.file("gone.txt"), "x");
  EXPECT_EQ(delete_file(name("gone.txt")), OK);
  EXPECT_FALSE(file_exists(dir.file("gone.txt")));
  EXPECT_EQ(delete_file(name("gone.txt")), FILE_NOT_FOUND);
  EXPECT_EQ(delete_file(padded(dir.path())), ACCESS_DENIED);  // never a directory
  EXPECT_TRUE(file_exists(dir.path()));
}

TEST_F(FileOps, RenameMovesTheFileAndReplacesTheTarget) {
  write_whole_file(dir.file("qz.$$$"), "new");
  write_whole_file(dir.file("qz.ini"), "old");
  EXPECT_EQ(rename_file(name("qz.$$$"), name("qz.ini")), OK);
  EXPECT_EQ(read_whole_file(dir.file("qz.ini")), "new");
  EXPECT_FALSE(file_exists(dir.file("qz.$$$")));
  // The first rename took the source away, so the same source name is now reported as absent.
  EXPECT_EQ(rename_file(name("qz.$$$"), name("other")), FILE_NOT_FOUND);
}

TEST_F(FileOps, CheckExistGivesSizeForAFileAndNotFoundOtherwise) {
  write_whole_file(dir.file("run-01.qbr"), std::string(300, 'x'));
  uint8_t details[16] = {};
  EXPECT_EQ(check_file_exist(name("run-01.qbr"), details), OK);
  // The size is a big-endian number in the first 8 of the 16 bytes; the year is 16 bits wide at
  // offset 10.
  EXPECT_EQ(load_be64(ConstBytes(details, 16), 0), 300u);
  EXPECT_GE(load_be16(ConstBytes(details, 16), 10), 2000u);  // the year of the file's date
  EXPECT_EQ(check_file_exist(name("run-02.qbr"), details), FILE_NOT_FOUND);
  EXPECT_EQ(check_file_exist(padded(""), details), FILE_NOT_FOUND);
}

// A FIFO that nobody reads is reported at once, not waited for (an alarm ends the test
// process should it wait again).
TEST_F(FileOps, EnsureExistsOfAFifoWithoutReaderDoesNotWait) {
  // On POSIX, opening a FIFO just for writing blocks until a reader appears, unless the open is
  // non-blocking; then it fails at once without a reader. The expected IO_ERROR stands for that
  // immediate failure.
  ASSERT_EQ(mkfifo(dir.file("pipe.qbr").c_str(), 0600), 0);
  alarm(20);
  EXPECT_EQ(ensure_file_exists(name("pipe.qbr")), IO_ERROR);
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
}

TEST_F(FileOps, CreateDirMakesOneLevel) {
  // The quotes belong to the field, not to the directory's name: the next check finds it without
  // them.
  EXPECT_EQ(create_dir(padded('"' + dir.file("results") + '"')), OK);
  EXPECT_TRUE(file_exists(dir.file("results")));
  // A trailing separator adds no level, so this names the directory just made.
  EXPECT_EQ(create_dir(padded('"' + dir.file("results/") + '"')), FILE_EXISTS);
  EXPECT_EQ(create_dir(name("a/b")), FILE_NOT_FOUND);    // intermediate levels are not made
  EXPECT_EQ(create_dir(padded("\"\"")), BAD_PARAMETER);  // a name without directory part
  EXPECT_EQ(create_dir(padded('"' + dir.file("with blank") + '"')), OK);
  EXPECT_TRUE(file_exists(dir.file("with blank")));
}

TEST_F(FileOps, EnsureExistsCreatesAnAbsentFileAndNeverTruncatesAnExistingOne) {
  EXPECT_EQ(ensure_file_exists(name("new.qbr")), OK);
  EXPECT_EQ(read_whole_file(dir.file("new.qbr")), "");
  write_whole_file(dir.file("held.qbr"), "stored runs");
  EXPECT_EQ(ensure_file_exists(name("held.qbr")), OK);
  // Opening with truncation would leave this file empty, and with it the stored data would be
  // lost.
  EXPECT_EQ(read_whole_file(dir.file("held.qbr")), "stored runs");
  // Just the file is created, not the missing directories above it.
  EXPECT_EQ(ensure_file_exists(name("no/such/dir.qbr")), FILE_NOT_FOUND);
  EXPECT_EQ(ensure_file_exists(padded("")), BAD_PARAMETER);
}

// An injected fault fails the operation with its status and leaves the files alone.
struct FaultCase {
  const char* label;
  FileOperation operation;
  // Takes the directory as an argument because the cases are built before a fixture, and so its
  // directory, exists.
  Status (*run)(const TempDir& dir);
};

Status run_delete(const TempDir& dir) { return delete_file(padded(dir.file("keep.txt"))); }
Status run_rename(const TempDir& dir) {
  return rename_file(padded(dir.file("keep.txt")), padded(dir.file("moved.txt")));
}
Status run_create_dir(const TempDir& dir) { return create_dir(padded(dir.file("newdir"))); }
Status run_ensure_exists(const TempDir& dir) {
  return ensure_file_exists(padded(dir.file("keep.txt")));
}
// Goes through the line file handler and returns the status of the open. Only an open that
// succeeded is closed again.
Status run_line_open(const TempDir& dir) {
  std::string field = padded(dir.file("keep.txt"));
  LineFileDescriptor fcd;
  // The descriptor holds a pointer into this string, so it has to live until after the close.
  fcd.name_area = field.data();
  fcd.name_area_length = field.size();
  Status status = extfh(OP_OPEN_EXTEND, fcd);
  if (status == OK) extfh(OP_CLOSE, fcd);
  return status;
}

class InjectedFaults : public FileOps, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Runs even when a check has failed, so the fault hook does not carry over into later tests.
  void TearDown() override { restore_services(); }
};

TEST_P(InjectedFaults, OperationFailsAndNothingChanges) {
  const FaultCase& c = GetParam();
  write_whole_file(dir.file("keep.txt"), "kept");
  // The hook answers IO_ERROR for the kind of operation under test and OK for others. A service
  // that reported itself under a different kind would go through and fail the next check.
  services().file_fault = [&](FileOperation operation, std::string_view) -> Status {
    return operation == c.operation ? IO_ERROR : OK;
  };
  EXPECT_NE(c.run(dir), OK);
  // One set of checks serves all cases: the text covers delete, ensure and open, moved.txt covers
  // rename, and newdir covers create_dir.
  EXPECT_EQ(read_whole_file(dir.file("keep.txt")), "kept");
  EXPECT_FALSE(file_exists(dir.file("moved.txt")));
  EXPECT_FALSE(file_exists(dir.file("newdir")));
  restore_services();
  EXPECT_EQ(c.run(dir), OK);  // the same operation without the fault goes through
}

// Kind and function must belong together. EnsureExists is paired with create although keep.txt is
// already there when it runs.
INSTANTIATE_TEST_SUITE_P(
    Operations, InjectedFaults,
    ::testing::Values(FaultCase{"Delete", FileOperation::remove, run_delete},
                      FaultCase{"Rename", FileOperation::rename, run_rename},
                      FaultCase{"CreateDir", FileOperation::create_dir, run_create_dir},
                      FaultCase{"EnsureExists", FileOperation::create, run_ensure_exists},
                      FaultCase{"LineFileOpen", FileOperation::open, run_line_open}),
    [](const auto& info) { return std::string(info.param.label); });

// Locate: the expanded name (as the area receives it), the exist flag and the status.
struct LocateCase {
  const char* label;
  std::string name;  // "@" stands for the test directory
  std::string expanded;
  uint8_t exists;
  Status status;
};

class Locate : public FileOps, public ::testing::WithParamInterface<LocateCase> {
 protected:
  void SetUp() override {
    write_whole_file(dir.file("present.ini"), "[S]\n");
    write_whole_file(dir.file("a b.ini"), "[S]\n");
    // The directory changes from test to test, so the variable is set each time; the 1 overwrites
    // an existing value. The second variable is removed in case the calling environment defines
    // it, since some cases need it undefined.
    setenv("QBT_LOCATE_DIR", dir.path().c_str(), 1);
    unsetenv("QBT_LOCATE_UNSET");
  }
  void TearDown() override { unsetenv("QBT_LOCATE_DIR"); }
  std::string with_dir(std::string text) const {
    // Replaces one @ per pass until none is left, which relies on a directory path without an @ of
    // its own.
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
    return text;
  }
};

TEST_P(Locate, ExpandsVariablesAndReportsExistence) {
  const LocateCase& c = GetParam();
  uint8_t area[2 + 265];
  // The first two bytes tell the service, big-endian, how much room there is; the name is written
  // from offset 2.
  store_be16(Bytes(area, 2), 0, 265);
  // 77 differs from both expected values, 0 and 1, so an exist flag that was not written shows up
  // below.
  uint8_t exist = 77, path_flag = 77;
  EXPECT_EQ(locate_file(padded(with_dir(c.name)), 0, area, &exist, &path_flag), c.status);
  // Compares the full 265 characters, so the blanks after the name are checked too.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 2), 265), padded(with_dir(c.expanded)));
  EXPECT_EQ(exist, c.exists);
}

// An undefined variable gives NOT_SET and leaves the name as it was passed. A missing file is no
// error: the status is OK and the flag 0. The $$$ names no variable and stays. Quotes around a
// name with a blank survive the expansion, and the file is still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    ::testing::Values(LocateCase{"Dollar", "$QBT_LOCATE_DIR/present.ini", "@/present.ini", 1, OK},
                      LocateCase{"Braced", "${QBT_LOCATE_DIR}/present.ini", "@/present.ini", 1, OK},
                      LocateCase{"BracedJoined", "@/pre${QBT_LOCATE_UNSET}sent.ini",
                                 "@/pre${QBT_LOCATE_UNSET}sent.ini", 0, NOT_SET},
                      LocateCase{"Unset", "$QBT_LOCATE_UNSET/present.ini",
                                 "$QBT_LOCATE_UNSET/present.ini", 0, NOT_SET},
                      LocateCase{"Exists", "@/present.ini", "@/present.ini", 1, OK},
                      LocateCase{"Absent", "$QBT_LOCATE_DIR/absent.ini", "@/absent.ini", 0, OK},
                      LocateCase{"LoneDollars", "@/x.$$$", "@/x.$$$", 0, OK},
                      LocateCase{"QuotedWithBlank", "\"$QBT_LOCATE_DIR/a b.ini\"", "\"@/a b.ini\"",
                                 1, OK},
                      LocateCase{"Empty", "\"\"", "", 0, OK}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileOps, LocateRefusesANameLongerThanTheArea) {
  uint8_t area[2 + 10];
  store_be16(Bytes(area, 2), 0, 10);
  uint8_t exist = 0, path_flag = 0;
  // The file name alone has 19 characters for an area of 10. It is refused rather than cut, since
  // a cut name could mean another file.
  EXPECT_EQ(locate_file(name("longer-than-ten.ini"), 0, area, &exist, &path_flag), BAD_PARAMETER);
}

}  // namespace
}  // namespace qb::rt

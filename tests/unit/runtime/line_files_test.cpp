// The line-sequential file handler: open for extension, records as lines without trailing
// spaces, appending across opens, operations in the wrong state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/services.h"
#include "support/temp_dir.h"

namespace qb::rt {
namespace {

using test::file_exists;
using test::padded;
using test::read_whole_file;
using test::TempDir;

class LineFiles : public ::testing::Test {
 protected:
  LineFiles() : name_field(padded(dir.file("QUILBRANE.log"))) {
    fcd.name_area = name_field.data();
    fcd.name_area_length = name_field.size();
  }
  std::string status() const { return std::string(fcd.file_status, 2); }
  Status write_line(const std::string& record) {
    line = record;
    fcd.record_area = line.data();
    fcd.record_length = line.size();
    return extfh(OP_WRITE, fcd);
  }

  TempDir dir;
  std::string name_field;
  std::string line;
  LineFileDescriptor fcd;
};

// A log named as a FIFO that nobody reads fails to open at once rather than waiting for a
// reader (an alarm ends the test process should it wait again).
TEST_F(LineFiles, OpenOfAFifoWithoutReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo(dir.file("QUILBRANE.log").c_str(), 0600), 0);
  alarm(20);
  EXPECT_NE(extfh(OP_OPEN_EXTEND, fcd), OK);
  alarm(0);
  EXPECT_EQ(status(), "30");
  EXPECT_EQ(fcd.open_state, -1);
}

TEST_F(LineFiles, OpenForExtensionCreatesTheFileAndRecordsLoseTrailingSpaces) {
  ASSERT_FALSE(file_exists(dir.file("QUILBRANE.log")));
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  EXPECT_EQ(status()[0], '0');
  EXPECT_TRUE(file_exists(dir.file("QUILBRANE.log")));
  EXPECT_EQ(write_line(padded("New program         /app/prog.so", 80)), OK);
  EXPECT_EQ(write_line(std::string(80, ' ')), OK);  // a blank record is an empty line
  EXPECT_EQ(write_line("  keeps leading blanks  "), OK);
  EXPECT_EQ(extfh(OP_CLOSE, fcd), OK);
  EXPECT_EQ(read_whole_file(dir.file("QUILBRANE.log")),
            "New program         /app/prog.so\n\n  keeps leading blanks\n");
}

TEST_F(LineFiles, SecondOpenAppends) {
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  ASSERT_EQ(write_line("first run"), OK);
  ASSERT_EQ(extfh(OP_CLOSE, fcd), OK);
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  ASSERT_EQ(write_line("second run"), OK);
  ASSERT_EQ(extfh(OP_CLOSE, fcd), OK);
  EXPECT_EQ(read_whole_file(dir.file("QUILBRANE.log")), "first run\nsecond run\n");
}

TEST_F(LineFiles, WriteOrCloseWhileClosedHasNoEffect) {
  EXPECT_NE(write_line("lost"), OK);
  EXPECT_EQ(status(), "48");
  EXPECT_FALSE(file_exists(dir.file("QUILBRANE.log")));
  EXPECT_NE(extfh(OP_CLOSE, fcd), OK);
  EXPECT_EQ(status(), "42");
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  EXPECT_NE(extfh(OP_OPEN_EXTEND, fcd), OK);  // already open
  EXPECT_EQ(status(), "41");
  ASSERT_EQ(extfh(OP_CLOSE, fcd), OK);
  EXPECT_NE(write_line("after close"), OK);
  EXPECT_EQ(read_whole_file(dir.file("QUILBRANE.log")), "");
}

TEST_F(LineFiles, OpenInAMissingDirectoryFails) {
  name_field = padded(dir.file("missing/QUILBRANE.log"));
  fcd.name_area = name_field.data();
  fcd.name_area_length = name_field.size();
  EXPECT_NE(extfh(OP_OPEN_EXTEND, fcd), OK);
  EXPECT_EQ(status(), "35");
  EXPECT_EQ(fcd.open_state, -1);
  EXPECT_NE(write_line("nothing"), OK);  // and a write after it does nothing
}

TEST_F(LineFiles, QuotedNameWithBlankAndUnknownOpcode) {
  name_field = padded('"' + dir.file("my log.txt") + '"');
  fcd.name_area = name_field.data();
  fcd.name_area_length = name_field.size();
  ASSERT_EQ(extfh(OP_OPEN_EXTEND, fcd), OK);
  const uint8_t unknown[2] = {0xFA, 0x99};
  EXPECT_NE(extfh(unknown, fcd), OK);
  EXPECT_EQ(status()[0], '9');
  ASSERT_EQ(write_line("x"), OK);
  ASSERT_EQ(extfh(OP_CLOSE, fcd), OK);
  EXPECT_EQ(read_whole_file(dir.file("my log.txt")), "x\n");
}

}  // namespace
}  // namespace qb::rt

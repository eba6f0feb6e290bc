// Text routines, environment, console, clock, pauses, process identifier and system
// information, with the replaceable table where the real thing cannot be controlled.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/services.h"
#include "support/child_process.h"

namespace qb::rt {
namespace {

// Checks the smaller runtime calls by their real effect where a test can observe it, and otherwise
// through hooks that record arguments or supply fixed values. Hooks and the capabilities value
// outlast a single call, so tests that change them use this fixture, whose teardown resets both.
// Tests that touch neither stand on their own. Real console output is checked in a child process,
// where it can be captured and the process ended without a flush.
class Table : public ::testing::Test {
 protected:
  void TearDown() override {
    restore_services();
    set_os_capabilities(0);
  }
};

TEST(Text, ToUpperChangesOnlyAsciiLetters) {
  // The byte \xE4 is a letter in Latin-1 but not in ASCII, so it must stay, while the x right
  // after it changes.
  std::string text = "results/Run-?? <pid> \xE4x 0z";
  ASSERT_EQ(to_upper(text.data(), static_cast<uint32_t>(text.size())), OK);
  EXPECT_EQ(text, "RESULTS/RUN-?? <PID> \xE4X 0Z");
  std::string part = "abcdef";
  // The length decides how far the change goes, not the end of the string.
  ASSERT_EQ(to_upper(part.data(), 3), OK);
  EXPECT_EQ(part, "ABCdef");
  EXPECT_EQ(to_upper(nullptr, 0), OK);
}

TEST(Text, OrBytesMergesEveryByte) {
  // The second pair tells OR from addition: 0x80 with 0x80 stays 0x80, where a byte sum would give
  // 0x00.
  uint8_t source[] = {0x01, 0x80, 0x00, 0xFF};
  uint8_t target[] = {0x10, 0x80, 0x00, 0x0F, 0x55};
  ASSERT_EQ(or_bytes(source, target, 4), OK);
  EXPECT_EQ(std::vector<uint8_t>(target, target + 5),
            (std::vector<uint8_t>{0x11, 0x80, 0x00, 0xFF, 0x55}));  // the fifth is beyond
}

TEST(Environment, GetEnvReadsSetVariablesAndReportsUnsetOnes) {
  setenv("QBT_ENV_VALUE", "/some/ini", 1);
  unsetenv("QBT_ENV_UNSET");
  std::string value = "unchanged";
  EXPECT_EQ(get_env("QBT_ENV_VALUE", &value), OK);
  EXPECT_EQ(value, "/some/ini");
  EXPECT_EQ(get_env("QBT_ENV_VALUE   ", &value), OK);  // a padded name field
  EXPECT_EQ(get_env("QBT_ENV_UNSET", &value), NOT_SET);
  // An unset variable leaves the output as it was, so the earlier text must still be there.
  EXPECT_EQ(value, "/some/ini");
  setenv("QBT_ENV_VALUE", "", 1);
  EXPECT_EQ(get_env("QBT_ENV_VALUE", &value), OK);  // set but empty is still set
  EXPECT_EQ(value, "");
  unsetenv("QBT_ENV_VALUE");
}

TEST_F(Table, DateAndTimeComeFromTheTableClock) {
  struct Case {
    LocalTime now;
    const char* date;
    const char* time;
  } cases[] = {{{2026, 12, 22, 9, 5, 7, 3}, "261222", "09050703"},
               {{2000, 1, 1, 0, 0, 0, 0}, "000101", "00000000"},
               {{1999, 10, 31, 23, 59, 59, 99}, "991031", "23595999"}};
  for (const Case& c : cases) {
    services().clock = [&] { return c.now; };
    // The buffers have exactly the field widths and no room for a terminator, so the strings below
    // are built with explicit lengths.
    char date[6], time[8];
    current_date(date);
    current_time(time);
    EXPECT_EQ(std::string(date, 6), c.date);
    EXPECT_EQ(std::string(time, 8), c.time);
  }
}

TEST_F(Table, RealClockGivesDigits) {
  char date[6], time[8];
  current_date(date);
  current_time(time);
  for (char c : std::string(date, 6) + std::string(time, 8)) EXPECT_TRUE(isdigit(c)) << c;
}

TEST_F(Table, DisplaySleepAndProcessIdGoThroughTheTable) {
  std::vector<std::string> lines;
  std::vector<uint32_t> pauses;
  services().display = [&](std::string_view line) { lines.emplace_back(line); };
  services().sleep = [&](uint32_t ms) { pauses.push_back(ms); };
  services().process_id = [] { return 123456789u; };
  display("first line");
  display("");
  sleep_ms(2000);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", ""}));
  EXPECT_EQ(pauses, std::vector<uint32_t>{2000});
  EXPECT_EQ(current_process_id(), 123456789u);
  restore_services();
  EXPECT_EQ(current_process_id(), static_cast<uint32_t>(getpid()));
}

// A console line stays one line and never drives the terminal: control characters are
// shown escaped; other bytes (Latin-1, UTF-8) pass as they are.
TEST_F(Table, DisplayShowsControlCharactersEscaped) {
  std::vector<std::string> lines;
  services().display = [&](std::string_view line) { lines.emplace_back(line); };
  struct Case {
    std::string text, shown;
  };
  // The 400-column limit matters only once something is escaped. After 398 x, one two-character
  // escape fills the line exactly and the second is dropped; after 399 x, the four characters of
  // \x01 do not fit at all; 500 plain y pass uncut.
  const Case cases[] = {
      {"plain \xFF\xC3\xA9 text", "plain \xFF\xC3\xA9 text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"\x1b[2J\x7f\x01", "\\x1B[2J\\x7F\\x01"},
      // A line that escapes lengthen is cut to 400 columns, never inside an escape.
      {std::string(398, 'x') + "\n\n", std::string(398, 'x') + "\\n"},
      {std::string(399, 'x') + "\x01", std::string(399, 'x')},
      {std::string(500, 'y'), std::string(500, 'y')},
  };
  for (const Case& c : cases) {
    lines.clear();
    display(c.text);
    EXPECT_EQ(lines, std::vector<std::string>{c.shown}) << c.shown;
  }
}

TEST(Console, RealDisplayWritesTheLineAndALineFeedAtOnce) {
  test::ChildResult child = test::run_in_child([]() -> int {
    display("QUILBRANE summary");
    test::emit("|");  // unbuffered: the display must already have been flushed
    display("");
    _exit(0);  // no flush at exit
  });
  // Had the display kept its text in a buffer, the bar would come first, and _exit would lose the
  // text.
  EXPECT_EQ(child.output, "QUILBRANE summary\n|\n");
}

TEST(Pause, RealSleepWaits) {
  auto start = std::chrono::steady_clock::now();
  sleep_ms(30);
  // Only a lower bound is tested, since a busy machine may make any sleep longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

struct OsCase {
  uint16_t size;
  uint32_t capabilities;
  // False when the block ends before the four capability bytes at 14 to 17; a block of 14 bytes
  // stops just short of them.
  bool capabilities_stored;
};

class OsInfo : public Table, public ::testing::WithParamInterface<OsCase> {};

TEST_P(OsInfo, TypeByteAndCapabilitiesFitTheBlock) {
  const OsCase& c = GetParam();
  set_os_capabilities(c.capabilities);
  std::vector<uint8_t> block(c.size + 8, 0xEE);  // guard bytes after the block
  std::fill(block.begin(), block.begin() + c.size, 0);
  // The call gets only a pointer, so this big-endian size in the first two bytes is all it knows
  // of the block's length.
  store_be16(block, 0, c.size);
  ASSERT_EQ(get_os_info(block.data()), OK);
  EXPECT_EQ(block[2], 128);
  if (c.capabilities_stored) {
    EXPECT_EQ(load_be32(block, 14), c.capabilities);
  }
  // For the blocks of 13 and 14 bytes this is the real check: capabilities stored at 14 regardless
  // would overwrite the 0xEE guards.
  for (size_t i = c.size; i < block.size(); ++i) EXPECT_EQ(block[i], 0xEE) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, OsInfo,
                         ::testing::Values(OsCase{28, 8, true}, OsCase{28, 0, true},
                                           OsCase{14, 8, false}, OsCase{13, 8, false}));

TEST_F(Table, OsInfoRefusesATooSmallBlockAndCanBeReplaced) {
  // The first two bytes give a size of 2, which leaves no room even for the type byte at index 2.
  uint8_t block[28] = {0, 2};
  EXPECT_EQ(get_os_info(block), BAD_PARAMETER);
  services().os_info = [](uint8_t*) -> Status { return 9; };
  // A size that the real call accepts, so the 9 can only come from the hook.
  store_be16(Bytes(block, 28), 0, 28);
  EXPECT_EQ(get_os_info(block), 9u);
}

TEST(Subsystem, IsAccepted) { EXPECT_EQ(subsystem(2, 0), OK); }

}  // namespace
}  // namespace qb::rt

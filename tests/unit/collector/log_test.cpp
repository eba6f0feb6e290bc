// The log file and the console: where log lines go under ECHOLOG and the log-file
// setting, the log file's name and opening, console trimming, catalogue messages with
// their fallback, and the fatal-error report with its exit status.
#include "collector/log.h"

#include <algorithm>
#include <cstring>

#include "collector/entries.h"
#include "collector/state.h"
#include "collector_support.h"

namespace qb::collector::testing {
namespace {

using Lines = std::vector<std::string>;

// The helpers write straight into the collector's state, so the tests deriving from this class can
// choose log settings without a configuration or a start of run.
class LogTest : public CollectorTest {
 protected:
  // Storing the name opens nothing; open_log_file reads this field, so the name has to be set
  // before that call.
  void use_log_name(std::string_view name) {
    store_text(state().config, config::CFG_LOG_NAME, name);
  }
  // Looks at the full width of the line, so characters left over from a longer earlier text would
  // be noticed too.
  bool log_line_blank() {
    return std::all_of(log_line().begin(), log_line().end(), [](char c) { return c == ' '; });
  }
};

struct RoutingCase {
  bool echolog;
  bool log_file;
};

class LogRoutingTest : public LogTest, public ::testing::WithParamInterface<RoutingCase> {};

// The log file is opened in all four cases, even with the log-file setting off. An empty file at
// the end is therefore the work of the setting and not of a closed file.
TEST_P(LogRoutingTest, WriteLogLineGoesWhereTheSettingsSayAndBlanksTheLine) {
  const RoutingCase& c = GetParam();
  state().config[config::CFG_ECHOLOG] = c.echolog;
  state().config[config::CFG_LOG_FILE] = c.log_file;
  use_log_name("routing.log");
  set_up_log_descriptor();
  open_log_file();
  ASSERT_TRUE(log_open_flag());

  set_log_line("first line");
  // emit_log_line sends the line and leaves it in place, while write_log_line below sends it and
  // then blanks it. Both have to follow the same two settings.
  emit_log_line();
  EXPECT_EQ(std::string_view(log_line().data(), 10), "first line") << "emit keeps the line";
  set_log_line("second line");
  write_log_line();
  EXPECT_TRUE(log_line_blank());
  close_log_file();

  // Each destination that is switched on must get both lines in this order, and one that is
  // switched off must get neither.
  std::vector<std::string> lines = {"first line", "second line"};
  EXPECT_EQ(console, c.echolog ? lines : std::vector<std::string>{});
  EXPECT_EQ(read_lines("routing.log"), c.log_file ? lines : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Settings, LogRoutingTest,
                         ::testing::Values(RoutingCase{true, true}, RoutingCase{true, false},
                                           RoutingCase{false, true}, RoutingCase{false, false}),
                         [](const ::testing::TestParamInfo<RoutingCase>& info) {
                           // The two halves keep the four test names distinct: {true, false} gives
                           // "EchoNoLogFile".
                           return std::string(info.param.echolog ? "Echo" : "NoEcho") +
                                  (info.param.log_file ? "LogFile" : "NoLogFile");
                         });

TEST_F(LogTest, LogFileIsExtendedAndRecordsLoseTrailingSpaces) {
  // The earlier content must survive the opening, which shows that the file is extended and not
  // replaced.
  write_file("ext.log", "from an earlier run\n");
  state().config[config::CFG_ECHOLOG] = 0;
  state().config[config::CFG_LOG_FILE] = 1;
  use_log_name("ext.log");
  open_log_file();
  // The three blanks after the 7 are dropped from the record, but the five in front of it stay
  // because they are inside the text.
  set_log_line("QUILBRANE Initialized, prog-id     7   ");
  write_log_line();
  set_log_line("");
  write_log_line();  // a blank record is an empty line
  close_log_file();
  EXPECT_EQ(read_file("ext.log"), "from an earlier run\nQUILBRANE Initialized, prog-id     7\n\n");
}

TEST_F(LogTest, NameInEffectIsTheFieldAtTheMomentOfOpening) {
  // The descriptor is set up before the name changes. If it fixed the name at this point, the line
  // would not end up in later.log.
  set_up_log_descriptor();
  use_log_name("later.log");
  state().config[config::CFG_LOG_FILE] = 1;
  state().config[config::CFG_ECHOLOG] = 0;
  open_log_file();
  set_log_line("x");
  write_log_line();
  close_log_file();
  EXPECT_FALSE(file_exists("QUILBRANE.log"));
  EXPECT_EQ(read_lines("later.log"), Lines{"x"});
}

TEST_F(LogTest, FailedOpenIsSilentAndLaterWritesHaveNoEffect) {
  use_log_name("no-such-directory/x.log");
  state().config[config::CFG_LOG_FILE] = 1;
  // With the echo off, the empty console below can only mean that the failed open itself displayed
  // nothing.
  state().config[config::CFG_ECHOLOG] = 0;
  open_log_file();
  EXPECT_FALSE(log_open_flag());
  set_log_line("lost");
  write_log_line();
  // Tried directly as well as through write_log_line: with the log-file setting still 1, neither
  // way may fail when no file is open.
  write_log_record();
  EXPECT_TRUE(console.empty());
  EXPECT_FALSE(file_exists("no-such-directory"));
}

TEST_F(LogTest, CleanUpClosesAnOpenLogFile) {
  use_log_name("cleanup.log");
  state().config[config::CFG_LOG_FILE] = 1;
  state().config[config::CFG_ECHOLOG] = 0;
  open_log_file();
  set_log_line("before");
  write_log_line();
  clean_up_entry();
  // The settings are unchanged since "before" was written, so only the closing by clean_up_entry
  // can keep this line out of the file.
  set_log_line("after");
  write_log_line();
  EXPECT_EQ(read_lines("cleanup.log"), Lines{"before"});
  clean_up_entry();  // nothing open: no effect
}

TEST_F(LogTest, DisplayShowsUpToTheLastNonBlankNonNulCharacter) {
  // The length 8 is given because the text contains NULs; without it the view would end at the
  // first one. Trimming from the right passes NUL, blank, NUL and two blanks and stops at the c,
  // leaving 3 characters.
  display_line(std::string_view("abc  \0 \0", 8));
  // A text of blanks still produces a console line, an empty one, which is why three lines are
  // expected.
  display_line("   ");
  // The input has 502 characters. The first 400 are shown: the leading blank, which is not
  // trimmed, the x and 398 of the 500 y's.
  display_line(std::string(" x") + std::string(500, 'y'));
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[0], "abc");
  EXPECT_EQ(console[1], "");
  EXPECT_EQ(console[2], " x" + std::string(398, 'y')) << "the display line holds 400";
}

TEST_F(LogTest, MessagesComeFromTheCatalogueWithMissingAsFallback) {
  Message found = get_message(1, 22);
  EXPECT_EQ(found.view(), test_message(1, 22));
  EXPECT_EQ(state().return_code, rt::OK);

  // A message that is not in the catalogue still yields usable text; the failure shows only in the
  // return code.
  Message absent = get_message(1, 999);
  EXPECT_EQ(absent.view(), "MISSING");
  EXPECT_EQ(absent.length, 7);
  EXPECT_NE(state().return_code, rt::OK);
  // Compares the whole text field, 7 + 248 = 255 characters, because length and view() cover only
  // the word itself.
  EXPECT_EQ(std::string_view(absent.text.data(), absent.text.size()),
            "MISSING" + std::string(248, ' '));
}

TEST_F(LogTest, ShownMessageIsOfSetThreeAndReachesTheConsoleOnly) {
  // The log is switched on and open, so its emptiness at the end shows that show_message passes it
  // by.
  state().config[config::CFG_LOG_FILE] = 1;
  use_log_name("shown.log");
  open_log_file();
  show_message(43);
  close_log_file();
  EXPECT_EQ(console, Lines{std::string(test_message(3, 43))});
  EXPECT_TRUE(read_lines("shown.log").empty());
}

TEST_F(LogTest, ProgramWordDetailPutsTheCodeInColumnsTwelveToSixteen) {
  // The nine letters and two blanks fill columns 1 to 11, so the code, padded with zeros to five
  // digits, starts in column 12.
  EXPECT_EQ(program_word_detail(3), "QUILBRANE  00003");
  EXPECT_EQ(program_word_detail(1), "QUILBRANE  00001");
  EXPECT_EQ(program_word_detail(12345), "QUILBRANE  12345");
}

// ---- Fatal errors: each ends the process with its error code as exit status ----

struct FatalCase {
  const char* name;
  std::vector<std::string> settings;
  // Receives the running test as a parameter because the cases are built before any fixture
  // exists. It runs in the child process and must not return.
  std::function<void(CollectorTest&)> provoke;
  int exit_status;
  // Number within message set 1; it is independent of the exit status, as with status 3 and
  // message 11.
  uint16_t message;
  std::string detail;  // second console line, empty when none
};

class FatalErrorTest : public CollectorTest, public ::testing::WithParamInterface<FatalCase> {};

// Gives a text the form it has when read back from the log. The cut comes before the trimming
// because it can itself leave a blank at the end: "abc def" cut to 4 is "abc ", which becomes
// "abc".
std::string cut(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_P(FatalErrorTest, MessageOnConsoleAndInLogThenMessage19InLogOnly) {
  const FatalCase& c = GetParam();
  configure(c.settings);
  // The fatal error ends its process, so it is provoked in a child; the parent then examines the
  // exit status, the console and the log file.
  ChildOutcome outcome = run_in_child([&] {
    c.provoke(*this);
    ADD_FAILURE() << "the fatal error returned";
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, c.exit_status);

  std::string text(test_message(1, c.message));
  std::vector<std::string> console_expected = {text};
  if (!c.detail.empty()) console_expected.push_back(c.detail);
  // Nothing else reaches the console (ECHOLOG is off), and message 19 never does.
  EXPECT_EQ(outcome.console, console_expected);

  // The log holds the message cut to a log line, immediately followed by message 19.
  std::vector<std::string> log = read_lines("fatal.log");
  auto at = std::find(log.begin(), log.end(), cut(text, 80));
  // Both assertions must stop the test here, since the lines after them step past this position
  // and read the next entry.
  ASSERT_NE(at, log.end()) << "message not logged";
  ASSERT_NE(at + 1, log.end());
  EXPECT_EQ(*(at + 1), test_message(1, 19));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FatalErrorTest,
    ::testing::Values(FatalCase{"AllocationTooLargeFor4Bytes",
                                {"RESULT out.qbr", "ECHOLOG OFF", "DEBUG YES", "LOGNAME fatal.log"},
                                [](CollectorTest& t) {
                                  // 3 x 0x55555555 plus the record does not fit 4 bytes.
                                  Block block = make_block(MODE_COUNTS, 0x55555555);
                                  // The buffer alone is 0xFFFFFFFF bytes, the largest 4-byte
                                  // value. Adding the 315 bytes of the record is what overflows; a
                                  // 4-byte sum would wrap to 314.
                                  t.enter(block);
                                },
                                3,
                                11,
                                "QUILBRANE  00003"},
                      FatalCase{"VersionMismatchOnFirstCall",
                                {"RESULT out.qbr", "ECHOLOG OFF", "DEBUG YES", "LOGNAME fatal.log"},
                                [](CollectorTest& t) {
                                  // Blocks normally carry version 2. The check comes after start
                                  // of run, so the log is already open when the report is written.
                                  Block block = make_block(MODE_COUNTS, 1, DEFAULT_TIMESTAMP, 3);
                                  t.enter(block);
                                },
                                5,
                                22,
                                ""},
                      FatalCase{"ResultsFileNeitherOpenedNorCreated",
                                {"RESULT out.qbr", "ECHOLOG OFF", "DEBUG YES", "LOGNAME fatal.log"},
                                [](CollectorTest& t) {
                                  Block block = make_block(MODE_COUNTS, 1);
                                  t.enter(block);
                                  // Installed only after a good entry has started the run. It
                                  // refuses just the creation of the results file, so the log can
                                  // still take the report.
                                  rt::services().file_fault = [](rt::FileOperation op,
                                                                 std::string_view name) {
                                    bool results = name.find("out.qbr") != std::string_view::npos;
                                    return results && op == rt::FileOperation::create
                                               ? rt::ACCESS_DENIED
                                               : rt::OK;
                                  };
                                  // The results file is written when the run unit ends, so the
                                  // refused creation is met inside this call.
                                  rt::end_run_unit();
                                },
                                6,
                                10,
                                "out.qbr"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

TEST_F(LogTest, FatalErrorWithoutOpenLogShowsItsMessageAndExits) {
  // Without DEBUG the start of run opens no log. The message must reach the console all the same,
  // although ECHOLOG is off, and reporting it must not create a log file.
  configure({"RESULT out.qbr", "ECHOLOG OFF"});
  ChildOutcome outcome = run_in_child([&] {
    Block block = make_block(MODE_COUNTS, 1, DEFAULT_TIMESTAMP, 1);
    enter(block);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(outcome.console, Lines{std::string(test_message(1, 22))});
  EXPECT_FALSE(file_exists("QUILBRANE.log"));
}

}  // namespace
}  // namespace qb::collector::testing

// The configuration reader end to end: the environment variable, a real ini file read by
// the real ini reader, every key and its errors with the exact console lines, and the
// results and log names as the collector gets them back.
#include "config/gntcfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config_support.h"
#include "ini/qzini.h"
#include "runtime/services.h"

namespace qb::config {
namespace {

using testing::catalogue_text;
using testing::ConfigTest;
using testing::records_equal;

// Puts the reader behind its program name, so the tests reach it through the run-time's call by
// name and not through a direct C++ call.
class GntcfgTest : public ConfigTest {
 protected:
  // The base SetUp comes first because it moves the test into its own directory and unsets
  // QUILBRANE. Both programs are then defined and cancelled, so that no test leans on what an
  // earlier one in the same process left in them.
  void SetUp() override {
    ConfigTest::SetUp();
    rt::define_program(program_definition());
    rt::define_program(ini::program_definition());
    rt::cancel_program("gntcfg");
    rt::cancel_program("qzini");
  }

  // Calls the reader by name on the record and cancels it again, as the collector does at
  // every start of run.
  void run_reader(ConfigRecord& record) {
    // The record's bytes are the single parameter and are changed in place, which is why callers
    // compare the same record before and after. ASSERT_EQ leaves this helper only: after a failed
    // call the cancel is skipped and the test goes on with its own checks.
    void* parameters[] = {record.data()};
    ASSERT_EQ(rt::call_program("gntcfg", parameters), rt::OK);
    // With the cancel after each call, a test that calls twice shows that settings survive in the
    // record and not in the program.
    rt::cancel_program("gntcfg");
  }
};

// One expected console line: a catalogue message followed by text, or text alone.
struct Line {
  // Kept as a number and looked up while the test runs, so the expected wording follows the
  // catalogue instead of being repeated here.
  uint16_t message;  // 0: no message text
  std::string text;  // "{ini}" stands for the quoted ini file name
};
// The text follows the message directly, with no separator added, so any gap between the two has
// to come from the catalogue text itself.
Line msg(uint16_t number, std::string text = "") { return {number, std::move(text)}; }
Line text(std::string text) { return {0, std::move(text)}; }
// The reader underlines a bad line with one asterisk more than the text it measured: "ECHOLOG
// maybe" has 13 characters and gets 14. A byte 0xFF stops the measuring, so "ECHOLOG \377es" gets
// 8 + 1 = 9 although the line is shown whole.
Line asterisks(size_t count) { return {0, std::string(count, '*')}; }

// What QUILBRANE holds when the reader is called. The ini file is written in every case, so a case
// that does not name it also shows that its lines are not picked up some other way.
enum class Variable {
  names_ini_file,
  names_ini_file_with_trailing_blanks,
  unset,
  empty,
  names_missing_file
};

using RecordChange = std::function<void(ConfigRecord&)>;

// One row of the tables below. The rows use designated initializers, which must follow the order
// of the members here, and a member left out keeps its default. A new member therefore needs a
// default and a place that keeps the existing rows in order.
struct LoadCase {
  const char* name;
  std::string ini;                // content of the ini file
  // Often sets a flag to the opposite of what the ini line asks for, since a line that repeats the
  // starting value would pass even if it were ignored.
  RecordChange before = nullptr;  // the starting record: initial values with these changes
  // Created empty of meaning, with the content "x": the search for a free run number is concerned
  // with whether the names exist.
  std::vector<std::string> existing_files = {};
  uint32_t process_id = 4242;
  // Cases that need the missing-file messages choose another value here and write "{ini}" in their
  // console text.
  Variable variable = Variable::names_ini_file;
  RecordChange expect = nullptr;  // changes from the starting record; none when null
  std::vector<Line> console = {};
  std::vector<std::string> directories = {};  // must exist afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the parameter would be shown as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Adds just the section header. The lines bring their own line ends, and an empty argument gives a
// section with nothing in it.
std::string section(std::string_view lines) { return "[QUILBRANE]\n" + std::string(lines); }

class LoadConfiguration : public GntcfgTest, public ::testing::WithParamInterface<LoadCase> {};

// Builds the surroundings of the case, runs the reader once, then compares the whole record, the
// whole console and the directories made. The expected record is the starting record plus the
// listed changes, so a byte that changes without being listed fails the test.
TEST_P(LoadConfiguration, RecordAndConsole) {
  const LoadCase& c = GetParam();
  // Has to be set before the reader runs, because <PID> in a name is replaced with this number
  // during the call.
  process_id = c.process_id;
  for (const std::string& file : c.existing_files) write_file(file, "x");
  std::string ini = write_file("quilbrane.ini", c.ini);
  // Stays empty unless the case leads to a message that quotes the file name.
  std::string quoted_name;
  switch (c.variable) {
    case Variable::names_ini_file:
      setenv("QUILBRANE", ini.c_str(), 1);
      break;
    case Variable::names_ini_file_with_trailing_blanks:
      // The blanks belong to the value of the variable and not to the file's name, so the reader
      // has to drop them before it opens the file.
      setenv("QUILBRANE", (ini + "   ").c_str(), 1);
      break;
    // Nothing to do: the fixture has already removed the variable.
    case Variable::unset:
      break;
    case Variable::empty:
      setenv("QUILBRANE", "", 1);
      // The message then quotes an empty name, which shows as two quotation marks with nothing
      // between them.
      quoted_name = "\"\"";
      break;
    case Variable::names_missing_file:
      setenv("QUILBRANE", path("absent.ini").c_str(), 1);
      quoted_name = "\"" + path("absent.ini") + "\"";
      break;
  }

  ConfigRecord record = initial_config_record();
  if (c.before) c.before(record);
  // Copied after the starting changes and before the call, so both records begin identical and
  // only c.expect may set them apart.
  ConfigRecord expected = record;
  if (c.expect) c.expect(expected);

  run_reader(record);

  EXPECT_TRUE(records_equal(expected, record));
  std::vector<std::string> expected_console;
  for (const Line& line : c.console) {
    std::string shown = line.message ? catalogue_text(line.message) : "";
    std::string tail = line.text;
    // The temporary directory is not known when the table is written, so the quoted name is put in
    // here. The 5 is the length of "{ini}"; a line without the marker is left as it is.
    if (auto at = tail.find("{ini}"); at != std::string::npos) tail.replace(at, 5, quoted_name);
    std::string expected_line = shown + tail;
    // For a line that is empty or all blanks find_last_not_of returns npos, npos + 1 wraps to 0,
    // and the erase leaves an empty string.
    expected_line.erase(expected_line.find_last_not_of(' ') + 1);  // shown without trailing blanks
    expected_console.push_back(expected_line);
  }
  // Comparing whole vectors also catches extra lines, repeated lines and a changed order. A case
  // without console lines therefore demands silence.
  EXPECT_EQ(console, expected_console);
  for (const std::string& directory : c.directories) {
    EXPECT_TRUE(is_directory(directory)) << directory;
  }
}

// A misspelt ACCUMULATE: the console line once, and the same in the log file the section
// names, so that a lost run can be traced to the line.
TEST_F(GntcfgTest, AMisspeltAccumulateIsSaidOnTheConsoleAndInTheLog) {
  // LOGNAME stands after RESULT on purpose. The log's name is not yet known when the misspelt word
  // is read, so the word has to be remembered and reported once the section has been read.
  std::string ini =
      write_file("quilbrane.ini", section("RESULT results/app.qbr ACUMULATE\nLOGNAME run.log\n"));
  setenv("QUILBRANE", ini.c_str(), 1);
  ConfigRecord record = initial_config_record();
  run_reader(record);
  // The initial record has accumulation on, so a zero here shows that the RESULT line switched it
  // off.
  EXPECT_EQ(record[CFG_ACCUMULATE], 0);
  EXPECT_EQ(console, (std::vector<std::string>{
                         "QUILBRANE: the word ACUMULATE after the RESULT name is not ACCUMULATE, "
                         "so accumulation is off: each run replaces the results file"}));
  // A log that was never written reads as empty text and fails the comparison below, so no
  // separate check that the file exists is needed.
  std::ifstream log(path("run.log"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "RESULT: ACUMULATE is not ACCUMULATE, accumulation is off\n");
}

// Stores a name into a 265-character field of the record.
RecordChange name(Field field, std::string value) {
  // Captures by value because the change is stored in the test table and applied much later, when
  // the arguments are long gone.
  return [field, value](ConfigRecord& r) { store_text(r, field, value); };
}
// Works on any single byte of the record, not just yes/no settings: one case below uses it to
// store the level 2.
RecordChange flag(size_t offset, uint8_t value) {
  return [offset, value](ConfigRecord& r) { r[offset] = value; };
}
// Applies the changes in the order given, so the last one wins where two touch the same bytes. The
// list is copied into the closure, which may outlive the caller.
RecordChange all(std::vector<RecordChange> changes) {
  return [changes](ConfigRecord& r) {
    for (const RecordChange& change : changes) change(r);
  };
}

// Both ends are included: files("r", 0, 9) gives the ten names r0.qbr to r9.qbr. Numbers get no
// leading zeros, so the result fits patterns with a single question mark.
std::vector<std::string> files(const std::string& prefix, int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) names.push_back(prefix + std::to_string(i) + ".qbr");
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LoadConfiguration,
    ::testing::Values(
        LoadCase{.name = "KeysAndWordsInAnyCase",
                 .ini = section("debug On\nEchoLog off\ntimestamp No\nCommit-Trace yes\n"
                                "StoredProcedure ON\n"),
                 .expect = all({flag(CFG_DEBUG, 1), flag(CFG_ECHOLOG, 0), flag(CFG_TIMESTAMP, 0),
                                flag(CFG_COMMIT_TRACE, 1), flag(CFG_STORED_PROCEDURE, 1)})},
        LoadCase{.name = "OffAfterTwoBlanksClears",
                 .ini = section("DEBUG  off\n"),
                 .before = flag(CFG_DEBUG, 1),
                 .expect = flag(CFG_DEBUG, 0)},
        LoadCase{.name = "LastLineOfAKeyWins",
                 .ini = section("DEBUG YES\nDEBUG NO\nDEBUG Yes\n"),
                 .expect = flag(CFG_DEBUG, 1)},
        LoadCase{.name = "KeyEqualsValueAndLoneAccumulateIgnoredSilently",
                 .ini = section("DEBUG=YES\nACCUMULATE\n")},
        LoadCase{.name = "UnknownFirstWordIgnoredSilently",
                 .ini = section("VERBOSE YES\nRESULTS x.qbr\n")},
        LoadCase{.name = "ResultWithLowerCaseAccumulate",
                 .ini = section("RESULT out/cov.qbr accumulate\n"),
                 .before = flag(CFG_ACCUMULATE, 0),
                 .expect = all({name(CFG_RESULT, "out/cov.qbr"), flag(CFG_ACCUMULATE, 1)}),
                 .directories = {"out"}},
        LoadCase{.name = "ResultAloneTurnsAccumulateOff",
                 .ini = section("RESULT cov.qbr\n"),
                 .expect = all({name(CFG_RESULT, "cov.qbr"), flag(CFG_ACCUMULATE, 0)})},
        // The word is ignored, as the line says, but not silently: every run would replace
        // the results file.
        LoadCase{.name = "ResultWithAnotherThirdWordTurnsAccumulateOff",
                 .ini = section("RESULT cov.qbr ACCUMULATED\n"),
                 .expect = all({name(CFG_RESULT, "cov.qbr"), flag(CFG_ACCUMULATE, 0)}),
                 .console = {text("QUILBRANE: the word ACCUMULATED after the RESULT name is not "
                                  "ACCUMULATE, so accumulation is off: each run replaces the "
                                  "results file")}},
        LoadCase{.name = "AccumulateAsFourthWordDoesNotCount",
                 .ini = section("RESULT cov.qbr now ACCUMULATE\n"),
                 .expect = all({name(CFG_RESULT, "cov.qbr"), flag(CFG_ACCUMULATE, 0)}),
                 .console = {text("QUILBRANE: the word NOW after the RESULT name is not "
                                  "ACCUMULATE, so accumulation is off: each run replaces the "
                                  "results file")}},
        LoadCase{.name = "OnlyTheLastResultLineIsNamed",
                 .ini = section("RESULT a.qbr ACUMULATE\nRESULT b.qbr ACCUMULATE\n"),
                 .expect = all({name(CFG_RESULT, "b.qbr"), flag(CFG_ACCUMULATE, 1)})},
        LoadCase{.name = "QuotedResultKeepsQuotesAndBlank",
                 .ini = section("RESULT \"my cov.qbr\" ACCUMULATE\n"),
                 .before = flag(CFG_ACCUMULATE, 0),
                 .expect = all({name(CFG_RESULT, "\"my cov.qbr\""), flag(CFG_ACCUMULATE, 1)})},
        LoadCase{.name = "LastResultLineDecidesAccumulate",
                 .ini = section("RESULT a.qbr ACCUMULATE\nRESULT b.qbr\n"),
                 .expect = all({name(CFG_RESULT, "b.qbr"), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "ResultWithoutValueEmptiesTheName",
                 .ini = section("RESULT\n"),
                 .expect = all({name(CFG_RESULT, ""), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{
            .name = "UnclosedQuoteRunsToTheLineEnd",
            .ini = section("RESULT \"open name ACCUMULATE\n"),
            .expect = all({name(CFG_RESULT, "\"open name ACCUMULATE"), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "LognameAloneKeepsTheNameAndSwitchesTheLogFileOn",
                 .ini = section("LOGNAME\n"),
                 .before = name(CFG_LOG_NAME, "kept.log"),
                 .expect = flag(CFG_LOG_FILE, 1)},
        LoadCase{.name = "QuotedLognameStopsAtTheBlank",
                 .ini = section("LOGNAME \"my log.txt\"\n"),
                 .expect = all({name(CFG_LOG_NAME, "\"my"), flag(CFG_LOG_FILE, 1)})},
        LoadCase{.name = "LongLineAfterAShortOneIsReadWhole",
                 .ini = section("ECHOLOG ON\nLOGNAME a-rather-long-name-for-the-log-file.txt\n"),
                 .before = flag(CFG_ECHOLOG, 0),
                 .expect = all({name(CFG_LOG_NAME, "a-rather-long-name-for-the-log-file.txt"),
                                flag(CFG_LOG_FILE, 1), flag(CFG_ECHOLOG, 1)})},
        LoadCase{.name = "LognameDirectoryCreatedWithPid",
                 .ini = section("LOGNAME ./logs/run-<pid>.log\n"),
                 .process_id = 42,
                 .expect = all({name(CFG_LOG_NAME, "logs/run-42.log"), flag(CFG_LOG_FILE, 1)}),
                 .directories = {"logs"}},
        LoadCase{.name = "BadEchologWordShowsTheLineAndGoesOn",
                 .ini = section("ECHOLOG maybe\nDEBUG ON\n"),
                 .expect = flag(CFG_DEBUG, 1),
                 .console = {msg(58), text("ECHOLOG maybe"), asterisks(14)}},
        LoadCase{.name = "ByteLikeTheLineEndMarkerInsideABadLineIsShown",
                 .ini = section("ECHOLOG \377es\n"),
                 .console = {msg(58), text("ECHOLOG \377es"), asterisks(9)}},
        LoadCase{.name = "TimestampWithoutWord",
                 .ini = section("TIMESTAMP\n"),
                 .console = {msg(58), text("TIMESTAMP"), asterisks(10)}},
        LoadCase{.name = "BadWordOnEveryYesNoKey",
                 .ini = section("DEBUG 1\nSTOREDPROCEDURE yes-please\nCOMMIT-TRACE TRUE\n"),
                 .before = all({flag(CFG_STORED_PROCEDURE, 1), flag(CFG_COMMIT_TRACE, 1)}),
                 .console = {msg(58), text("DEBUG 1"), asterisks(8), msg(58),
                             text("STOREDPROCEDURE yes-please"), asterisks(27), msg(58),
                             text("COMMIT-TRACE TRUE"), asterisks(18)}},
        LoadCase{.name = "PidInMixedCaseWithNineDigits",
                 .ini = section("RESULT Cov-<Pid>.qbr ACCUMULATE\n"),
                 .process_id = 123456789,
                 .expect = name(CFG_RESULT, "Cov-23456789.qbr")},
        LoadCase{.name = "LeadingDotSlashRemovedFromBothNames",
                 .ini = section("RESULT ./cov.qbr ACCUMULATE\nLOGNAME ./cov.log\n"),
                 .expect = all({name(CFG_RESULT, "cov.qbr"), name(CFG_LOG_NAME, "cov.log"),
                                flag(CFG_LOG_FILE, 1)})},
        LoadCase{.name = "RunNumberFillsTheGap",
                 .ini = section("RESULT run-????\n"),
                 .existing_files = {"run-0001.qbr", "run-0003.qbr"},
                 .expect = all({name(CFG_RESULT, "run-0002.qbr"), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "RunNumberWidthTwo",
                 .ini = section("RESULT results/run-??\n"),
                 .expect = all({name(CFG_RESULT, "results/run-01.qbr"), flag(CFG_ACCUMULATE, 0)}),
                 .directories = {"results"}},
        LoadCase{.name = "RunNumberKeepsItsExtension",
                 .ini = section("RESULT out-??.dat\n"),
                 .existing_files = {"out-01.dat"},
                 .expect = all({name(CFG_RESULT, "out-02.dat"), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "DotSlashSubdirectoryNumberedAndCreated",
                 .ini = section("RESULT ./sub/run-????\n"),
                 .expect = all({name(CFG_RESULT, "sub/run-0001.qbr"), flag(CFG_ACCUMULATE, 0)}),
                 .directories = {"sub"}},
        LoadCase{
            .name = "QuotedPatternWithBlankNumberedInsideTheQuotes",
            .ini = section("RESULT \"my dir/run-??\"\n"),
            .existing_files = {"my dir/run-01.qbr"},
            .expect = all({name(CFG_RESULT, "\"my dir/run-02.qbr\""), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "UnnumberedNameGetsNoDefaultExtension",
                 .ini = section("RESULT plain\n"),
                 .expect = all({name(CFG_RESULT, "plain"), flag(CFG_ACCUMULATE, 0)})},
        LoadCase{.name = "QuestionMarksStayWhenAccumulating",
                 .ini = section("RESULT kept/run-?? ACCUMULATE\n"),
                 .expect = name(CFG_RESULT, "kept/run-??"),
                 .directories = {"kept"}},
        LoadCase{
            .name = "EveryRunNumberTakenDisablesRecording",
            .ini = section("RESULT r?\n"),
            .existing_files = files("r", 0, 9),
            .expect = all({name(CFG_RESULT, "r?"), flag(CFG_ACCUMULATE, 0), flag(CFG_DISABLED, 1)}),
            .console = {msg(18), msg(53, "r?")}},
        LoadCase{.name = "EmptySectionKeepsEveryValue", .ini = section("")},
        LoadCase{.name = "SectionAbsentKeepsEveryValue", .ini = "[OTHER]\nDEBUG ON\n"},
        LoadCase{.name = "NumberedNameFromAnEarlierRunIsKept",
                 .ini = section("DEBUG ON\n"),
                 .before = all({name(CFG_RESULT, "run-0001.qbr"), flag(CFG_ACCUMULATE, 0)}),
                 .existing_files = {"run-0001.qbr"},
                 .expect = flag(CFG_DEBUG, 1)},
        LoadCase{.name = "CollectorsOwnBytesComeBackUnchanged",
                 .ini = section("RESULT x.qbr\nLOGNAME y.log\nDEBUG ON\nECHOLOG OFF\n"),
                 .before = all({flag(TRACE_FILE_OPEN, 1), flag(CFG_INFO_LEVEL, 2),
                                flag(RESULTS_FILE_OPEN, 1)}),
                 .expect = all({name(CFG_RESULT, "x.qbr"), name(CFG_LOG_NAME, "y.log"),
                                flag(CFG_ACCUMULATE, 0), flag(CFG_LOG_FILE, 1), flag(CFG_DEBUG, 1),
                                flag(CFG_ECHOLOG, 0)})},
        LoadCase{.name = "VariableWithTrailingBlanks",
                 .ini = section("DEBUG ON\n"),
                 .variable = Variable::names_ini_file_with_trailing_blanks,
                 .expect = flag(CFG_DEBUG, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Variable, LoadConfiguration,
    ::testing::Values(LoadCase{.name = "UnsetChangesOnlyTheDisabledFlag",
                               .ini = section("DEBUG ON\n"),
                               .before = all({flag(CFG_DEBUG, 1), flag(CFG_ECHOLOG, 0),
                                              name(CFG_RESULT, "./a-??"), flag(CFG_ACCUMULATE, 0),
                                              name(CFG_LOG_NAME, "./b.log"),
                                              flag(TRACE_FILE_OPEN, 1)}),
                               .variable = Variable::unset,
                               .expect = flag(CFG_DISABLED, 1)},
                      LoadCase{.name = "NamingAMissingFile",
                               .ini = section("DEBUG ON\n"),
                               .before = name(CFG_RESULT, "./a-??"),
                               .variable = Variable::names_missing_file,
                               .expect = flag(CFG_DISABLED, 1),
                               .console = {msg(18), msg(52, "{ini}")}},
                      LoadCase{.name = "EmptyValue",
                               .ini = section("DEBUG ON\n"),
                               .variable = Variable::empty,
                               .expect = flag(CFG_DISABLED, 1),
                               .console = {msg(18), msg(52, "{ini}")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two calls on one record, as for two runs in one process. The second ini file holds just ECHOLOG,
// so everything else has to come from the record as the first call left it.
TEST_F(GntcfgTest, SettingsOfThePreviousCallAreKept) {
  std::string ini =
      write_file("quilbrane.ini", section("DEBUG ON\nRESULT run-??\nLOGNAME first.log\n"));
  setenv("QUILBRANE", ini.c_str(), 1);
  ConfigRecord record = initial_config_record();
  run_reader(record);
  ConfigRecord after_first = initial_config_record();
  // Builds the combined change and applies it to after_first at once, in the same terms as the
  // tables above.
  all({flag(CFG_DEBUG, 1), name(CFG_RESULT, "run-01.qbr"), flag(CFG_ACCUMULATE, 0),
       name(CFG_LOG_NAME, "first.log"), flag(CFG_LOG_FILE, 1)})(after_first);
  // An assertion, since the second half starts from this record and its results would mean nothing
  // if the first call had gone wrong.
  ASSERT_TRUE(records_equal(after_first, record));

  // The run wrote its results and the summary could not open the log file.
  write_file("run-01.qbr", "x");
  // Without a LOGNAME line in the second file nothing may switch this back on, although the log
  // name is still in the record.
  record[CFG_LOG_FILE] = 0;
  // Overwrites the same path, so QUILBRANE still names the right file.
  write_file("quilbrane.ini", section("ECHOLOG OFF\n"));
  run_reader(record);

  // The result name must still be run-01.qbr even though that file now exists: the stored name has
  // no question marks left, so it is not numbered again.
  ConfigRecord after_second = after_first;
  after_second[CFG_LOG_FILE] = 0;
  after_second[CFG_ECHOLOG] = 0;
  EXPECT_TRUE(records_equal(after_second, record));
  // The console is not cleared between the calls, so this covers both of them.
  EXPECT_TRUE(console.empty());
}

// Unlike the previous test, the ini file still holds the pattern at the second call. It replaces
// the numbered name in the record, and the search for a free number starts over.
TEST_F(GntcfgTest, APatternNamedAgainIsNumberedAfresh) {
  std::string ini = write_file("quilbrane.ini", section("RESULT run-??\n"));
  setenv("QUILBRANE", ini.c_str(), 1);
  ConfigRecord record = initial_config_record();
  run_reader(record);
  // load_text returns the field at its full width, so the blanks after the name are compared too.
  EXPECT_EQ(load_text(record, CFG_RESULT), testing::padded_name("run-01.qbr"));
  // Stands for the results of the first run; while the file is absent, the number 01 would still
  // be free.
  write_file("run-01.qbr", "x");
  run_reader(record);
  EXPECT_EQ(load_text(record, CFG_RESULT), testing::padded_name("run-02.qbr"));
}

// Something other than a regular file named by the variable is an ini file that cannot be
// opened: said at once (an alarm ends the test process should the open ever wait again).
struct NotAFileCase {
  const char* name;
  // A function and not a string, because the paths lie in the test's temporary directory, which
  // does not exist until SetUp has run.
  std::function<std::string(GntcfgTest&)> make;  // returns the path to name
};

// The helpers are public because the lambdas in the table call them from outside the class.
class NotARegularFile : public GntcfgTest, public ::testing::WithParamInterface<NotAFileCase> {
 public:
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
  // does here. EXPECT_EQ is used because the ASSERT macros cannot return from a function that has
  // a result.
  std::string fifo() {
    std::string p = path("ini.fifo");
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  std::string folder() {
    std::filesystem::create_directory(path("ini.d"));
    return path("ini.d");
  }
};

// The outcome must match that of a missing file: the same two messages with the name in quotes,
// and no change to the record but the disabled flag.
TEST_P(NotARegularFile, GivesTheCannotOpenMessageAtOnce) {
  std::string name = GetParam().make(*this);
  setenv("QUILBRANE", name.c_str(), 1);
  ConfigRecord record = initial_config_record();
  ConfigRecord expected = record;
  expected[CFG_DISABLED] = 1;
  auto started = std::chrono::steady_clock::now();
  // The default action of SIGALRM ends the process, which is the way out if the open blocks for
  // good.
  alarm(20);
  run_reader(record);
  // Cancels the alarm; left pending, it would go off in the middle of some later test.
  alarm(0);
  // Tighter than the alarm, so a reader that waits but returns before the 20 seconds are up still
  // fails. The steady clock is not disturbed by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(records_equal(expected, record));
  EXPECT_EQ(console, (std::vector<std::string>{catalogue_text(18),
                                               catalogue_text(52) + "\"" + name + "\""}));
}

// The casts down to NotARegularFile hold because this suite is the sole user of the cases, so the
// object passed in is of that class. /dev/null and /dev/zero can be opened without trouble, so a
// failed open is not enough to refuse them; reading /dev/zero would never reach an end.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(
        NotAFileCase{"Fifo", [](GntcfgTest& t) { return static_cast<NotARegularFile&>(t).fifo(); }},
        NotAFileCase{"Directory",
                     [](GntcfgTest& t) { return static_cast<NotARegularFile&>(t).folder(); }},
        NotAFileCase{"DevNull", [](GntcfgTest&) { return std::string("/dev/null"); }},
        NotAFileCase{"DevZero", [](GntcfgTest&) { return std::string("/dev/zero"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A RESULT or LOGNAME name that does not fit its field whole is never cut into another
// file's name: the line is ignored and shown, and nothing is made for it.
struct LongNameCase {
  const char* name;
  std::string line;
  // True expects message 59 and an otherwise unchanged record; false expects silence and the
  // changes in expect.
  bool refused;
  RecordChange expect = nullptr;  // when taken
};

class LongName : public GntcfgTest, public ::testing::WithParamInterface<LongNameCase> {};

// Each case puts its line in front of DEBUG ON. A refused line must leave its name, the accumulate
// flag and the log file flag as they were, while the following line takes effect.
TEST_P(LongName, IsTakenWholeOrRefused) {
  const LongNameCase& c = GetParam();
  // Eight digits, so each five-character <PID> grows by three characters and a name that fits as
  // written may no longer fit once expanded.
  process_id = 12345678;
  setenv("QUILBRANE", write_file("quilbrane.ini", section(c.line + "\nDEBUG ON\n")).c_str(), 1);
  ConfigRecord record = initial_config_record();
  ConfigRecord expected = record;
  expected[CFG_DEBUG] = 1;  // the lines after it still count
  if (c.expect) c.expect(expected);
  run_reader(record);
  EXPECT_TRUE(records_equal(expected, record));
  if (c.refused) {
    // The ini reader delivers the first 256 characters of a line.
    EXPECT_EQ(console, (std::vector<std::string>{catalogue_text(59), c.line.substr(0, 256)}));
    // Shows that the refusal comes before any directory is created for the name.
    EXPECT_FALSE(exists("deep")) << "a folder was made for a refused name";
  } else {
    EXPECT_TRUE(console.empty());
  }
}

// Cut to length with substr in the cases; it has to be at least as long as the longest piece asked
// for, 295 characters, or that name would silently come out shorter.
const std::string LONG_PART(300, 'n');
// The result is 5 * count characters as written and 8 * count after expansion with this suite's
// process identifier.
std::string markers(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "<PID>";
  return s;
}

// "RESULT deep/" is 12 characters, so 243 more make a line of 255, which is taken, and 244 make
// 256, which is refused although the name itself would fit its field. Length after expansion
// counts as well: 33 markers give 264 characters and fit the 265 of the field, 34 give 272 and do
// not. Trailing blanks that run past column 256 do no harm, because the words before them are
// complete.
INSTANTIATE_TEST_SUITE_P(
    Names, LongName,
    ::testing::Values(
        LongNameCase{
            "ResultOnALineOf255CharactersIsTaken", "RESULT deep/" + LONG_PART.substr(0, 243), false,
            all({name(CFG_RESULT, "deep/" + LONG_PART.substr(0, 243)), flag(CFG_ACCUMULATE, 0)})},
        // A line of 256 characters may be longer in the file: its last word may be cut.
        LongNameCase{"ResultRunningToColumn256", "RESULT deep/" + LONG_PART.substr(0, 244), true},
        LongNameCase{"ResultOf256Characters", "RESULT deep/" + LONG_PART.substr(0, 251), true},
        LongNameCase{"ResultOf300Characters", "RESULT deep/" + LONG_PART.substr(0, 295), true},
        LongNameCase{"QuotedResultOf300Characters",
                     "RESULT \"deep/" + LONG_PART.substr(0, 290) + "\" ACCUMULATE", true},
        LongNameCase{"LognameOf256Characters", "LOGNAME deep/" + LONG_PART.substr(0, 251), true},
        LongNameCase{"ShortResultOnALongLineIsTaken",
                     "RESULT short.qbr ACCUMULATE" + std::string(280, ' '), false,
                     name(CFG_RESULT, "short.qbr")},
        LongNameCase{"LognameWhoseExpansionFits", "LOGNAME " + markers(33), false,
                     all({name(CFG_LOG_NAME,
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 33; ++i) s += "12345678";
                                 return s;
                               }()),
                          flag(CFG_LOG_FILE, 1)})},
        LongNameCase{"LognameWhoseExpansionIsTooLong", "LOGNAME " + markers(34), true},
        LongNameCase{"ResultWhoseExpansionIsTooLong", "RESULT deep/" + markers(40), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters in a name are shown escaped: the line stays one line and the
// terminal is not driven.
TEST_F(GntcfgTest, ControlCharactersInTheNameAreShownEscaped) {
  // No such file exists, so the name does nothing but turn up in the message. It holds a line
  // feed, an escape character and a tab.
  setenv("QUILBRANE", "/no/such\ndir/\x1b[2Jx\t.ini", 1);
  ConfigRecord record = initial_config_record();
  run_reader(record);
  // Line feed and tab are shown as \n and \t, the escape character as \x1B with upper-case
  // hexadecimal digits. The line feed must not split the message, so exactly two lines are
  // expected.
  EXPECT_EQ(console,
            (std::vector<std::string>{catalogue_text(18),
                                      catalogue_text(52) + "\"/no/such\\ndir/\\x1B[2Jx\\t.ini\""}));
}

// catalogue_text gives "MISSING" for an absent message, just as the reader does, so the
// comparisons above would still agree if one of these were gone from the catalogue. This test asks
// the catalogue directly and fails in that case.
TEST_F(GntcfgTest, CatalogueHoldsTheReadersMessages) {
  for (uint16_t number : {18, 52, 58, 59}) {
    char text[255];
    uint16_t length = 0;
    EXPECT_EQ(rt::nls_get_msg("qbrn", 1, number, text, sizeof text, &length), rt::OK)
        << "message " << number;
    EXPECT_GT(length, 0) << "message " << number;
  }
}

}  // namespace
}  // namespace qb::config

// Results and log names: "<PID>" expansion, "./" removal, run numbering against real files
// and directory creation, through the real run-time layer.
#include "config/run_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_support.h"

namespace qb::config {
namespace {

using testing::ConfigTest;
using testing::padded_name;

// Covers the steps that turn a configured name into the final one: expanding "<PID>", removing a
// leading "./", and filling question marks with the lowest free number while creating the
// directory. Expansion works on a value of any length and returns a new one; the later steps work
// on a blank-padded field of NAME_WIDTH characters, which is why their tests pad both input and
// expectation. The numbering tests put real files in place first, as existing files decide which
// numbers are taken.
struct PidCase {
  const char* name;
  std::string value;
  uint32_t process_id;
  std::string expected;
};
void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

class ExpandPid : public ConfigTest, public ::testing::WithParamInterface<PidCase> {};

TEST_P(ExpandPid, ReplacesEveryMarker) {
  const PidCase& c = GetParam();
  // Given to the fixture before the expansion asks for it; the fixture also counts how often that
  // happens.
  process_id = c.process_id;
  ExpandedValue value = expand_pid(c.value);
  EXPECT_EQ(value.view(), c.expected);
  // Derived from the case itself: text and expectation differ exactly when a marker was replaced.
  // A new case must not use a marker whose expansion equals the original text.
  bool has_marker = c.expected != c.value;
  // The process id is asked for only when there is a marker to replace, so names without one cost
  // no query.
  EXPECT_EQ(process_id_queries > 0, has_marker);
}

// 51 markers are 255 characters. With an eight-digit process id they grow to 408, well beyond the
// width of a name field.
const std::string MANY_MARKERS = [] {
  std::string s;
  for (int i = 0; i < 51; ++i) s += "<PID>";
  return s;
}();

// The id is reduced to its last eight digits and then written without leading zeros: 123456789
// gives 23456789, and 100000000 leaves eight zeros, shown as a single 0. In "<<PID>>" only the
// inner five characters form the marker, so the outer brackets remain.
INSTANTIATE_TEST_SUITE_P(
    Values, ExpandPid,
    ::testing::Values(PidCase{"NoMarkerKeepsTheValue", "Results/run.qbr", 4242, "Results/run.qbr"},
                      PidCase{"UpperCaseMarker", "run-<PID>.qbr", 4242, "run-4242.qbr"},
                      PidCase{"MixedCaseMarkerOtherTextKeepsCase", "Out/<pId>-log", 77,
                              "Out/77-log"},
                      PidCase{"NineDigitsKeepTheLastEight", "r<PID>", 123456789, "r23456789"},
                      PidCase{"HundredMillionGivesZero", "r<pid>", 100000000, "r0"},
                      PidCase{"TwoDigitsWithoutLeadingZeros", "x<PID>y", 42, "x42y"},
                      PidCase{"EveryMarkerReplaced", "<PID>_<pid>", 12, "12_12"},
                      PidCase{"MarkerAtTheEnd", "abc<PID>", 5, "abc5"},
                      PidCase{"NestedAngleBrackets", "<<PID>>", 5, "<5>"},
                      PidCase{"IncompleteMarkerLeftAlone", "log<PID", 5, "log<PID"},
                      PidCase{"EmptyValue", "", 5, ""},
                      PidCase{"ResultCutAt265", MANY_MARKERS, 12345678,
                              [] {
                                std::string s;
                                for (int i = 0; i < 51; ++i) s += "12345678";
                                // The cut is made at the field width and may fall inside an
                                // expanded number.
                                return s.substr(0, NAME_WIDTH);
                              }()}),
    [](const auto& info) { return std::string(info.param.name); });

struct DotSlashCase {
  const char* name;
  std::string before;
  std::string after;
};
void PrintTo(const DotSlashCase& c, std::ostream* os) { *os << c.name; }

class RemoveLeadingDotSlash : public ::testing::TestWithParam<DotSlashCase> {};

TEST_P(RemoveLeadingDotSlash, OncePerField) {
  const DotSlashCase& c = GetParam();
  std::string field = padded_name(c.before);
  // The field is changed in place through a byte view of the string, so the string must already
  // have its full padded width.
  remove_leading_dot_slash(as_bytes(field.data(), field.size()));
  EXPECT_EQ(field, padded_name(c.after));
}

// Just one pair is removed, and only from the first two columns. A quoted name begins with the
// quote, so the "./" behind it stays.
INSTANTIATE_TEST_SUITE_P(
    Names, RemoveLeadingDotSlash,
    ::testing::Values(DotSlashCase{"Removed", "./sub/run-????", "sub/run-????"},
                      DotSlashCase{"OnlyOnePairRemoved", "././r.qbr", "./r.qbr"},
                      DotSlashCase{"BackslashKept", ".\\r.qbr", ".\\r.qbr"},
                      DotSlashCase{"QuotedNameKept", "\"./r.qbr\"", "\"./r.qbr\""},
                      DotSlashCase{"ParentDirectoryKept", "../r.qbr", "../r.qbr"},
                      DotSlashCase{"PairLaterInTheNameKept", "a./b", "a./b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveLeadingDotSlashField, ShiftsTheWholeFieldAndPadsTwoSpaces) {
  // Filled to the last column, so the shift cannot borrow blanks from the padding: the two columns
  // freed at the end must be blanked by the function itself.
  std::string field(NAME_WIDTH, 'x');
  field[0] = '.';
  field[1] = '/';
  remove_leading_dot_slash(as_bytes(field.data(), field.size()));
  EXPECT_EQ(field, std::string(NAME_WIDTH - 2, 'x') + "  ");
}

// "expected" is the whole name afterwards. For outcomes other than numbered it equals the pattern,
// which means that the name must be left as written.
struct NumberingCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> existing;
  NumberingOutcome outcome;
  std::string expected;
};
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

class NumberResultsName : public ConfigTest, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberResultsName, LowestFreeNumber) {
  const NumberingCase& c = GetParam();
  // The files are created before numbering, since a number counts as taken only if a file with the
  // complete name exists, directory and extension included.
  for (const std::string& file : c.existing) write_file(file, "x");
  // A writable copy: the function fills the number into this field itself.
  std::string name = padded_name(c.pattern);
  NameSplitter splitter;
  NumberingOutcome outcome =
      number_results_name(splitter, std::span<char, NAME_WIDTH>(name.data(), NAME_WIDTH));
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(name, padded_name(c.expected));
  if (outcome == NumberingOutcome::numbered) {
    // Choosing a number does not create the file. The name is still free when the function
    // returns.
    EXPECT_FALSE(exists(c.expected));
  }
}

// 254 characters of directories, so that a run after it ends beyond column 255.
const std::string LONG_DIRECTORY = [] {
  std::string s;
  while (s.size() < 254) s += "abcdefg/";
  return s.substr(0, 253) + "/";
}();

// Numbers are written without leading zeros, so a padded series needs the zero in its prefix: "r0"
// with 1 to 9 gives r01 to r09.
std::vector<std::string> numbered_files(const std::string& prefix, int from, int to,
                                        const std::string& suffix) {
  std::vector<std::string> files;
  for (int i = from; i <= to; ++i) files.push_back(prefix + std::to_string(i) + suffix);
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberResultsName,
    ::testing::Values(
        NumberingCase{"GapIsFilledFirst",
                      "run-????",
                      {"run-0001.qbr", "run-0003.qbr"},
                      NumberingOutcome::numbered,
                      "run-0002.qbr"},
        NumberingCase{"WidthTwo", "run-??", {}, NumberingOutcome::numbered, "run-01.qbr"},
        NumberingCase{
            "WidthFourFirstRun", "run-????", {}, NumberingOutcome::numbered, "run-0001.qbr"},
        NumberingCase{"ExtensionKept",
                      "out-??.dat",
                      {"out-01.dat", "out-02.dat"},
                      NumberingOutcome::numbered,
                      "out-03.dat"},
        NumberingCase{"OtherExtensionDoesNotCount",
                      "out-??.dat",
                      {"out-01.qbr"},
                      NumberingOutcome::numbered,
                      "out-01.dat"},
        NumberingCase{"TrailingDotGetsTheDefaultExtension",
                      "run-??.",
                      {},
                      NumberingOutcome::numbered,
                      "run-01.qbr"},
        NumberingCase{"NoQuestionMarkNameUsedAsWritten",
                      "plain",
                      {},
                      NumberingOutcome::not_numbered,
                      "plain"},
        NumberingCase{
            "EarlierQuestionMarksStay", "a?b-??", {}, NumberingOutcome::numbered, "a?b-01.qbr"},
        NumberingCase{"InSubdirectory",
                      "sub/run-????",
                      {"sub/run-0001.qbr"},
                      NumberingOutcome::numbered,
                      "sub/run-0002.qbr"},
        NumberingCase{"NarrowRunWrapsToZero", "r?", numbered_files("r", 1, 9, ".qbr"),
                      NumberingOutcome::numbered, "r0.qbr"},
        NumberingCase{"WidthTwoPastNinetyNine", "r??",
                      [] {
                        auto files = numbered_files("r0", 1, 9, ".qbr");
                        auto rest = numbered_files("r", 10, 99, ".qbr");
                        // Joined from two series because of the padding: r01 to r09 and r10 to r99
                        // leave 00 as the only free number of that width.
                        files.insert(files.end(), rest.begin(), rest.end());
                        return files;
                      }(),
                      NumberingOutcome::numbered, "r00.qbr"},
        NumberingCase{"RunEndingBeyondColumn255",
                      LONG_DIRECTORY + "r-??",
                      {},
                      NumberingOutcome::numbered,
                      LONG_DIRECTORY + "r-01.qbr"},
        NumberingCase{"RunWiderThanSixGetsLeadingZeros",
                      "w-????????",
                      {},
                      NumberingOutcome::numbered,
                      "w-00000001.qbr"},
        NumberingCase{"EveryNumberTakenLeavesTheName", "r?", numbered_files("r", 0, 9, ".qbr"),
                      NumberingOutcome::all_in_use, "r?"}),
    [](const auto& info) { return std::string(info.param.name); });

// The directory does not exist beforehand. It is made as part of numbering, so that a results file
// can be opened under the returned name.
TEST_F(ConfigTest, NumberingCreatesTheResultsDirectory) {
  std::string name = padded_name("results/run-??");
  NameSplitter splitter;
  EXPECT_EQ(number_results_name(splitter, std::span<char, NAME_WIDTH>(name.data(), NAME_WIDTH)),
            NumberingOutcome::numbered);
  EXPECT_EQ(name, padded_name("results/run-01.qbr"));
  EXPECT_TRUE(is_directory("results"));
}

// A name that needs no number goes through the same function, and its directory must be created
// all the same.
TEST_F(ConfigTest, NameWithoutQuestionMarkStillGetsItsDirectory) {
  std::string name = padded_name("made/plain");
  NameSplitter splitter;
  EXPECT_EQ(number_results_name(splitter, std::span<char, NAME_WIDTH>(name.data(), NAME_WIDTH)),
            NumberingOutcome::not_numbered);
  EXPECT_EQ(name, padded_name("made/plain"));
  EXPECT_TRUE(is_directory("made"));
}

TEST_F(ConfigTest, CreateNameDirectoryLeavesTheNameAlone) {
  // The question marks are there on purpose: creating a directory must not number the name, even
  // if it looks like a pattern.
  std::string name = padded_name("logs/app-????.log");
  const std::string before = name;
  NameSplitter splitter;
  create_name_directory(splitter, std::span<const char, NAME_WIDTH>(name.data(), NAME_WIDTH));
  EXPECT_TRUE(is_directory("logs"));
  EXPECT_EQ(name, before);
}

// Without a directory part the quoted form is an empty pair of quotes, padded with blanks to the
// full field width, rather than an entirely blank field.
TEST_F(ConfigTest, QuotedDirectoryOfANameWithoutDirectoryIsTwoQuotes) {
  std::string name = padded_name("plain.log");
  NameSplitter splitter;
  splitter.split(std::span<const char, NAME_WIDTH>(name.data(), NAME_WIDTH));
  EXPECT_EQ(splitter.path_length(), 0);
  auto quoted = splitter.quoted_directory();
  EXPECT_EQ(std::string(quoted.data(), quoted.size()), padded_name("\"\""));
}

}  // namespace
}  // namespace qb::config

// The code qbcobc inserts keeps the lines of the plain build: where the plain program runs
// no statement (an empty PERFORM body, an arm the source does not write), the inserted
// marker takes the line of the statement it belongs to, and the entry code the line of
// what the program runs first; so DEBUG-LINE, run-time messages and traces name the lines
// they name in the plain build.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;

struct PlaceCase {
  const char* name;
  std::string source;
  std::vector<std::string> options;
  Environment run;
  std::string shows;  // in the plain run's output: the line the case is about
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlacesTest : public ::testing::TestWithParam<PlaceCase> {
 protected:
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  }
  qb::test::TempDir temp_;
};

// Builds the case with cobc and with qbcobc and runs both.
std::pair<RunResult, RunResult> build_and_run(const std::string& dir, const PlaceCase& c) {
  qb::test::write_whole_file(dir + "/prog.cob", c.source);
  std::vector<RunResult> runs;
  for (const std::string& compiler : {cobc(), qbcobc()}) {
    std::string out = compiler == cobc() ? "plain" : "inst";
    std::vector<std::string> argv = {compiler, "-x", "-o", out};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("prog.cob");
    RunResult built = run_in(dir, argv);
    EXPECT_EQ(built.status, 0) << built.err;
    runs.push_back(run_in(dir, {"./" + out}, c.run));
  }
  return {runs[0], runs[1]};
}

TEST_P(PlacesTest, LinesAreThoseOfThePlainBuild) {
  const PlaceCase& c = GetParam();
  auto [plain, inst] = build_and_run(temp_.path(), c);
  EXPECT_EQ(inst.out, plain.out);
  EXPECT_EQ(inst.err, plain.err);
  EXPECT_EQ(inst.status, plain.status);
  EXPECT_NE((plain.out + plain.err).find(c.shows), std::string::npos) << plain.out << plain.err;
}

const std::string DEBUGGED =
    "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. prog.\n"
    "       ENVIRONMENT DIVISION.\n       CONFIGURATION SECTION.\n"
    "       SOURCE-COMPUTER. X WITH DEBUGGING MODE.\n       DATA DIVISION.\n"
    "       WORKING-STORAGE SECTION.\n       01 F PIC 9 VALUE 0.\n"
    "       01 T PIC X OCCURS 3 VALUE \"A\".\n       PROCEDURE DIVISION.\n"
    "       DECLARATIVES.\n       D SECTION.\n"
    "           USE FOR DEBUGGING ON ALL REFERENCES OF F.\n"
    "           DISPLAY DEBUG-LINE \" \" DEBUG-NAME \" \" DEBUG-CONTENTS.\n"
    "       END DECLARATIVES.\n       M SECTION.\n";

const std::vector<PlaceCase>& cases() {
  static const std::vector<PlaceCase> table = {
      {"DebugLineInAnEmptyPerformVarying",
       DEBUGGED + "           PERFORM VARYING F FROM 1 BY 1\n                   UNTIL F > 2\n"
                  "           END-PERFORM\n           STOP RUN.\n",
       {},
       Environment{{{"COB_SET_DEBUG", "1"}}, {}},
       "    17 F"},
      {"DebugLineAfterAnArmTheSourceDoesNotWrite",
       DEBUGGED + "           IF F = 1\n              DISPLAY \"ONE\"\n           END-IF\n"
                  "           PERFORM VARYING F FROM 1 BY 1 UNTIL F > 1\n"
                  "              CONTINUE\n           END-PERFORM\n           STOP RUN.\n",
       {},
       Environment{{{"COB_SET_DEBUG", "1"}}, {}},
       "    20 F"},
      {"RunTimeMessageInTheConditionAfterAnEmptyBody",
       "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. prog.\n       DATA DIVISION.\n"
       "       WORKING-STORAGE SECTION.\n       01 I PIC 9 VALUE 0.\n"
       "       01 T PIC X OCCURS 3 VALUE \"A\".\n       PROCEDURE DIVISION.\n"
       "           PERFORM VARYING I FROM 1 BY 1\n"
       "                   UNTIL T (I) = \"X\"\n           END-PERFORM\n           STOP RUN.\n",
       {"-debug"},
       {},
       "Last statement of prog was at line 8 of prog.cob"},
  };
  return table;
}

INSTANTIATE_TEST_SUITE_P(Places, PlacesTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The line numbers a -ftraceall trace lists: of statements, or of entries, sections and
// paragraphs (whose trace lines name them with a colon).
std::set<std::string> traced_lines(const std::string& trace, bool statements) {
  std::set<std::string> lines;
  std::regex traced(R"(Program-Id: +\S+ +(.*\S) +Line: +(\d+))");
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, traced)) continue;
    if ((m[1].str().find(':') == std::string::npos) == statements) lines.insert(m[2]);
  }
  return lines;
}

TEST(PlacesTraceTest, TracedInsertedStatementsStandOnLinesOfThePlainProgramsStatements) {
  // cobc traces every statement under -ftraceall, the inserted ones too (the exception
  // the README lists); they stand on the lines of the user's statements, and the entry's
  // and paragraphs' lines are the plain build's.
  if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  qb::test::TempDir temp;
  PlaceCase c{"Trace",
              "\n       IDENTIFICATION DIVISION.\n       PROGRAM-ID. prog.\n"
              "       PROCEDURE DIVISION.\n\n           DISPLAY \"A\"\n"
              "           PERFORM P\n           STOP RUN.\n       P.\n"
              "           DISPLAY \"P\".\n",
              {"-ftraceall"},
              Environment{{{"COB_SET_TRACE", "Y"}}, {}},
              ""};
  auto [plain, inst] = build_and_run(temp.path(), c);
  EXPECT_EQ(inst.out, plain.out);
  std::set<std::string> theirs = traced_lines(plain.err, true);
  EXPECT_EQ(theirs, (std::set<std::string>{"6", "7", "8", "10"})) << plain.err;
  std::set<std::string> headers = traced_lines(plain.err, false);
  EXPECT_EQ(headers, (std::set<std::string>{"4", "9"})) << plain.err;
  // A marker runs where a statement, the entry or a paragraph of the plain program is.
  theirs.insert(headers.begin(), headers.end());
  std::set<std::string> ours = traced_lines(inst.err, true);
  ours.merge(traced_lines(inst.err, false));
  EXPECT_EQ(ours, theirs) << inst.err;
  for (const char* kept : {"Entry: prog", "Paragraph: P"}) {
    auto line_of = [&](const std::string& trace) {
      size_t at = trace.find(kept);
      return at == std::string::npos ? std::string() : trace.substr(at, trace.find('\n', at) - at);
    };
    EXPECT_FALSE(line_of(plain.err).empty()) << kept;
    EXPECT_EQ(line_of(inst.err), line_of(plain.err)) << kept;
  }
}

}  // namespace
}  // namespace qb::qbcobc::e2e

// Compiler directives that `cobc -E` acts on and drops keep their effect in the instrumented
// build: each case is built with cobc and with qbcobc from the same files, and compiling
// (with what >>DISPLAY prints) and running give the same output and status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;

// One program and the proof that its directive matters. The files are written unchanged into each
// build's folder, and the options go to cobc and qbcobc alike. The program must compile without
// error in every build; a case about a failed check fails at run time, not in the compiler.
struct DirectiveCase {
  const char* name;
  std::map<std::string, std::string> files;  // prog.cob and its copybooks
  std::vector<std::string> options;
  // Keeps a case from passing for nothing: if cobc itself ignored the directive, all builds would
  // still agree with each other. The text must therefore be one that appears only when the
  // directive has worked.
  std::string shows;  // in the plain build's compile or run output: what the directive did
};

// Lets GoogleTest print the case by name in its listings and failures.
void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }

class DirectiveTest : public ::testing::TestWithParam<DirectiveCase> {
 protected:
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  }
  // Holds one folder for each build: plain, hits and counts.
  qb::test::TempDir temp_;
};

TEST_P(DirectiveTest, KeepsItsEffectInTheInstrumentedBuild) {
  const DirectiveCase& c = GetParam();
  // Both marker modes: a counts marker is a statement closed by END-IF, after which cobc
  // would lose a directive.
  std::map<std::string, RunResult> compiled, ran;
  // The plain build is the reference; the two instrumented ones are compared with it after the
  // loop, once all three have run.
  for (std::string how : {"plain", "hits", "counts"}) {
    // Each build has a folder of its own, yet the files in it have the same names, because
    // compiler and runtime messages quote them.
    std::string d = temp_.path() + "/" + how;
    fs::create_directories(d);
    for (const auto& [name, text] : c.files) qb::test::write_whole_file(d + "/" + name, text);
    std::vector<std::string> argv = {cobc()};
    // Replaces the whole command, so the plain build never sees --qb-mode; what is appended below
    // is common to all three.
    if (how != "plain") argv = {qbcobc(), "--qb-mode=" + how};
    argv.push_back("-x");
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    // Relative names on purpose: a message reads prog.cob:16 in every build, while an absolute
    // path would carry the build's folder and make equal outputs differ.
    argv.insert(argv.end(), {"-o", "prog", "prog.cob"});
    compiled[how] = run_in(d, argv);
    // Stops at once, as there is no program to run otherwise. The message names the build, since
    // the loop runs all three within one test.
    ASSERT_EQ(compiled[how].status, 0) << how << ": " << compiled[how].err;
    // The instrumented programs run with the recorder active, so the comparison covers its effect
    // on the output as well; the plain one gets an environment with nothing added.
    ran[how] = run_in(d, {"./prog"}, how == "plain" ? Environment{} : recording(d));
  }
  for (std::string how : {"hits", "counts"}) {
    // Shows that the build really was instrumented; without a map, equal output would prove
    // little.
    EXPECT_TRUE(qb::test::file_exists(temp_.path() + "/" + how + "/prog.qbmap")) << how;
    // This is where the text of >>DISPLAY is compared: the compiler prints it, so it is in the
    // compile's output and not in the run's. A directive acted on twice or not at all shows up
    // here.
    EXPECT_EQ(compiled[how].out, compiled["plain"].out) << how;
    EXPECT_EQ(compiled[how].err, compiled["plain"].err) << how;
    EXPECT_EQ(ran[how].out, ran["plain"].out) << how;
    // Runtime errors name a source line, as in prog.cob:16, so this also checks that the inserted
    // statements leave the reported line numbers as they are in the user's source.
    EXPECT_EQ(ran[how].err, ran["plain"].err) << how;
    EXPECT_EQ(ran[how].status, ran["plain"].status) << how;
  }
  // The order is compile output, run output, run errors, and the expected text is searched for in
  // the whole. A case can thus expect a line from either step, such as an error message from the
  // run or a >>DISPLAY text from the compiler. What the compiler writes to its error stream is not
  // part of it.
  std::string plain = compiled["plain"].out + ran["plain"].out + ran["plain"].err;
  EXPECT_NE(plain.find(c.shows), std::string::npos) << plain;
}

// Puts a fixed-format program together from its changing parts. The text in before goes ahead of
// the IDENTIFICATION DIVISION, for directives that must act on the whole program. Each part must
// end with a line break, or the next one would continue its last line.
std::string program(const std::string& data, const std::string& procedure,
                    const std::string& before = "") {
  return before +
         "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. prog.\n"
         "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n" +
         data + "       PROCEDURE DIVISION.\n" + procedure;
}

// Makes a subscript check visible. x is six bytes: y (1) to y (5) hold 1 to 5, and z, right behind
// them, holds the exclamation mark. idx is 6, one past the end of y, so DISPLAY y (idx) prints z's
// exclamation mark when checking is off and ends in an out of bounds error when it is on. The
// output alone tells which state the directive left.
const std::string TABLE =
    "       01  x VALUE \"12345!\".\n           03  y PIC X OCCURS 5 TIMES.\n"
    "           03  z PIC X.\n       01  idx PIC 99 VALUE 6.\n";

const std::vector<DirectiveCase>& cases() {
  // Two rows worked through. In SetSsrangeBeforeTheProgram, y is one byte and m is 2, so y (1:m)
  // reaches into z and is let through, while y (1:n) with n at 0 ends in the expected error. In
  // ConditionalTextAndDefines, LEVEL is 2, so the first branch is kept: it displays LEVEL TWO and
  // defines WHICH as TWO, which the DISPLAY after the END-IF prints. The other branch defines the
  // same constant, so acting on both would show.
  static const std::vector<DirectiveCase> table = {
      {"TurnChecksOffAndOn",
       {{"prog.cob", program(TABLE,
                             "       >>TURN EC-BOUND-SUBSCRIPT CHECKING OFF\n"
                             "           DISPLAY y (idx) WITH NO ADVANCING\n"
                             "       >>TURN EC-BOUND, EC-PROGRAM CHECKING OFF\n"
                             "           DISPLAY y (idx) WITH NO ADVANCING\n"
                             "       >>TURN EC-BOUND-SUBSCRIPT CHECKING ON\n"
                             "           DISPLAY y (idx) WITH NO ADVANCING\n           .\n",
                             "       >>TURN EC-BOUND-SUBSCRIPT CHECKING ON\n")}},
       {},
       "prog.cob:16: error: subscript of 'y' out of bounds"},
      {"TurnOffUnderDebug",
       {{"prog.cob", program(TABLE,
                             "       >>TURN EC-ALL CHECKING OFF\n"
                             "           DISPLAY y (idx)\n           STOP RUN.\n")}},
       {"-debug"},
       "!\n"},
      {"SetNossrangeThenSsrange",
       {{"prog.cob", program(TABLE,
                             "      $SET NOSSRANGE\n           DISPLAY y (idx)\n"
                             "      $SET SSRANGE\n           DISPLAY y (idx)\n           .\n")}},
       {},
       "prog.cob:13: error: subscript of 'y' out of bounds: 6"},
      {"SetSsrangeBeforeTheProgram",
       {{"prog.cob", program("       01  x.\n           03  y PIC X VALUE SPACE.\n"
                             "           03  z PIC X VALUE \"!\".\n"
                             "       01  n PIC 9 VALUE 0.\n       01  m PIC 9 VALUE 2.\n",
                             "           DISPLAY y (1:m) NO ADVANCING\n"
                             "           DISPLAY y (1:n)\n           GOBACK.\n",
                             "      $SET SSRANGE\"1\"\n")}},
       {"-std=mf"},
       "length of 'y' out of bounds: 0"},
      {"RefModZeroLength",
       {{"prog.cob", program("       01 X PIC X(4) VALUE \"abcd\".\n       01 I PIC 9 VALUE 0.\n",
                             "       >> REF-MOD-ZERO-LENGTH\n"
                             "           DISPLAY X(1:I) NO ADVANCING.\n"
                             "       >> REF-MOD-ZERO-LENGTH OFF\n"
                             "           DISPLAY X(1:I) NO ADVANCING.\n           STOP RUN.\n")}},
       {"-debug", "-fno-ref-mod-zero-length"},
       "length of 'X' out of bounds: 0"},
      {"SetNoboundUnderDebug",
       {{"prog.cob", program(TABLE, "           DISPLAY y (idx)\n           GOBACK.\n",
                             "      $SET NOBOUND\n")}},
       {"-debug"},
       "!\n"},
      {"DefineConstant",
       {{"prog.cob", program("       01  THEDOG PIC X(6) VALUE DOGGY.\n"
                             "       >>DEFINE CONSTANT PONY \"White\" OVERRIDE\n",
                             "           DISPLAY \"Dog \" THEDOG \" pony \" PONY \".\"\n"
                             "           STOP RUN.\n",
                             "       >>DEFINE CONSTANT DOGGY \"Barky\"\n"
                             "       >>DEFINE CONSTANT PONY \"Blacky\"\n")}},
       {"-fdefine-constant-directive=ok"},
       "Dog Barky  pony White."},
      {"ConstantFromDefine",
       {{"prog.cob", program("       01  DOGNAME CONSTANT FROM MYDOG.\n"
                             "       01  NUM1 CONSTANT FROM MYNUM1.\n"
                             "       >> IF NUM2 DEFINED\n"
                             "       01  NUM2 CONSTANT FROM MYNUM2.\n"
                             "       >> END-IF\n"
                             "       >>DEFINE MYPONY AS PARAMETER OVERRIDE\n"
                             "       >>IF MYPONY IS NOT DEFINED\n"
                             "       >>DEFINE MYPONY AS \"No pony\"\n"
                             "       >>END-IF\n"
                             "       01  PONY CONSTANT FROM MYPONY.\n",
                             "           DISPLAY DOGNAME \" \" NUM1 \" \" PONY\n"
                             "           STOP RUN.\n",
                             "       >>DEFINE MYDOG AS \"Piper\"\n"
                             "       >>DEFINE MYNUM1 AS 11\n")}},
       {},
       "Piper 11 No pony\n"},
      {"SetConstant",
       {{"prog.cob", program("       01  THEDOG PIC X(6) VALUE DOGGY.\n",
                             "           DISPLAY \"Dog \" THEDOG \" \" DOGGY \".\"\n"
                             "           STOP RUN.\n",
                             "       $SET CONSTANT DOGGY \"Barky\"\n")}},
       {"-std=mf"},
       "Dog Barky  Barky."},
      {"DisplayAtCompileTime",
       {{"prog.cob", program("       >>DISPLAY \"in the data division\"\n"
                             "       01  n PIC 9 VALUE 1.\n",
                             "       >>DISPLAY \"in the procedure division\"\n"
                             "           DISPLAY \"RUN \" n\n"
                             "       >>DISPLAY \"after a statement\"\n           STOP RUN.\n")}},
       {},
       "in the data division\nin the procedure division\nafter a statement\n"},
      {"SourceFormatSwitches",
       {{"prog.cob",
         "       IDENTIFICATION   DIVISION.\n       PROGRAM-ID.      prog.\n"
         "       >>SOURCE FREE\n   DATA             DIVISION.\n"
         "   WORKING-STORAGE  SECTION.\n   >>SOURCE FIXED\n"
         "       PROCEDURE        DIVISION.\n"
         "             DISPLAY \"A\" NO ADVANCING.\n       >>SOURCE FREE\n"
         "   DISPLAY\n   \"B\" NO ADVANCING.\n   >>SET SOURCEFORMAT \"FIXED\"\n"
         "             DISPLAY \"C\" NO ADVANCING\n"
         "             END-DISPLAY.\n       $SET SOURCEFORMAT \"FREE\"\n"
         "   DISPLAY \"D\".\n             STOP RUN.\n"}},
       {},
       "ABCD\n"},
      {"DisplayDirectivesOfBothKinds",
       {{"prog.cob", program("       01  var1 PIC X.\n"
                             "       $DISPLAY  MF compile time text # A.0-B;C *> no comment\n"
                             "       >> DISPLAY some.text-here\n",
                             "       >> DISPLAY   other  text #2  *> comment\n"
                             "       $DISPLAY  \"MF compile time text\"\n           GOBACK.\n")}},
       {},
       "MF compile time text # A.0-B;C\nsome.text-here\nother  text #2\nMF compile time text\n"},
      {"ConditionalTextAndDefines",
       {{"prog.cob", program("       01  n PIC 9 VALUE 1.\n",
                             "       >>IF LEVEL = 2\n"
                             "       >>DEFINE CONSTANT WHICH AS \"TWO\"\n"
                             "           DISPLAY \"LEVEL TWO\"\n"
                             "       >>ELSE\n"
                             "       >>DEFINE CONSTANT WHICH AS \"OTHER\"\n"
                             "           DISPLAY \"LEVEL OTHER\"\n"
                             "       >>END-IF\n"
                             "           DISPLAY WHICH\n           STOP RUN.\n",
                             "       >>DEFINE LEVEL AS 2\n")}},
       {},
       "LEVEL TWO\nTWO\n"},
      {"DirectiveInACopybook",
       {{"prog.cob", program(TABLE,
                             "           COPY CHECKS.\n           DISPLAY y (idx)\n"
                             "           STOP RUN.\n")},
        {"CHECKS.cpy", "       >>TURN EC-ALL CHECKING OFF\n           DISPLAY \"COPIED\"\n"}},
       {"-debug"},
       "COPIED\n!\n"},
      {"FreeFormat",
       {{"prog.cob",
         ">>TURN EC-BOUND-SUBSCRIPT CHECKING OFF\nIDENTIFICATION DIVISION.\nPROGRAM-ID. prog.\n"
         "DATA DIVISION.\nWORKING-STORAGE SECTION.\n01 x VALUE \"12345!\".\n"
         "   03 y PIC X OCCURS 5 TIMES.\n   03 z PIC X.\n01 idx PIC 99 VALUE 6.\n"
         "PROCEDURE DIVISION.\n  DISPLAY y (idx)\n  >>TURN EC-BOUND-SUBSCRIPT CHECKING ON\n"
         "  DISPLAY y (idx)\n  STOP RUN.\n"}},
       {"-free", "-debug"},
       "prog.cob:13: error: subscript of 'y' out of bounds"},
  };
  return table;
}

// The name of each case ends its test's name, so names must be unique and hold only letters,
// digits and underscores. A new row in the table is picked up here without further change.
INSTANTIATE_TEST_SUITE_P(Directives, DirectiveTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::qbcobc::e2e

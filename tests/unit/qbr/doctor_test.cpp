// qbr doctor: every verdict, from the variable QUILBRANE to the message catalogue, and
// its exit status; its settings are the ones a run of the recorder then uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "collector/program_record.h"
#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

namespace fs = std::filesystem;
using collector::MODE_COUNTS;

// Environment variables that decide what the doctor finds. SetUp saves each one and TearDown puts
// it back, so a test that sets a further variable must add it here, or its value leaks into the
// tests that follow in the same process.
constexpr const char* VARIABLES[] = {"QUILBRANE",        "COB_PRE_LOAD", "COB_RUNTIME_CONFIG",
                                     "COB_LIBRARY_PATH", "NLSPATH",      "COB_CONFIG_DIR"};

// Each test describes a situation through files and environment variables, calls doctor() and
// compares whole output lines. The fixture starts from a known environment with a recorder that
// loads, so that a test only has to set up the one thing it is about.
class DoctorTest : public QbrTest {
 protected:
  void SetUp() override {
    QbrTest::SetUp();
    for (const char* name : VARIABLES) {
      const char* value = std::getenv(name);
      // The value is copied into a string before the variable is unset, as the pointer from getenv
      // need not stay valid after the environment changes.
      if (value) saved_[name] = value;
      // NLSPATH is saved like the others but keeps the caller's value; the catalogue test, which
      // needs it absent, unsets it itself.
      if (std::string(name) != "NLSPATH") unsetenv(name);
    }
    // A loadable recorder unless a test says otherwise.
    setenv("COB_PRE_LOAD", QB_LIBRARY, 1);
  }
  void TearDown() override {
    for (const char* name : VARIABLES) {
      auto found = saved_.find(name);
      // A name not in saved_ was unset before the test and is unset again. A variable that was set
      // but empty is in the map and comes back as empty, a difference the doctor itself reports
      // on.
      if (found == saved_.end()) {
        unsetenv(name);
      } else {
        setenv(name, found->second.c_str(), 1);
      }
    }
    QbrTest::TearDown();
  }

  // doctor's output lines and exit status.
  struct Outcome {
    int status;
    std::vector<std::string> lines;
    // The whole line must match, including the blanks that pad the verdict word to its column.
    bool has(const std::string& line) const {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
  };
  Outcome doctor() {
    QbrOutcome o = qbr({"doctor"});
    // Problems are part of the report and go to stdout, so stderr must be empty even when the
    // status is 1.
    EXPECT_EQ(o.err, "");
    return {o.status, lines_of(o.out)};
  }
  // An ini file with exactly this text, named by QUILBRANE.
  void ini_text(const std::string& text) {
    write_file("qb.ini", text);
    setenv("QUILBRANE", path("qb.ini").c_str(), 1);
  }
  // The variables that were set before the test, by name; those that were unset have no entry.
  std::map<std::string, std::string> saved_;
};

// Used as the failure message, so that a missing verdict is shown next to everything the doctor
// did print.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST_F(DoctorTest, EverythingInOrderGivesStatus0) {
  // The folder is made first so that the verdict is "exists and can be written"; without it the
  // doctor would print the note that the recorder creates it.
  fs::create_directory(path("results"));
  ini_text("[QUILBRANE]\nRESULT results/app.qbr ACCUMULATE\nLOGNAME results/app.log\n");
  Outcome o = doctor();
  EXPECT_EQ(o.status, 0) << joined(o.lines);
  std::string library = QB_LIBRARY;
  // The slash is kept, so /a/b/libquilbrane.so gives /a/b/ and the catalogue's name can follow
  // directly.
  std::string folder = library.substr(0, library.rfind('/') + 1);
  // The complete output is compared, so a line added, removed or moved in the doctor's report
  // shows up here. The ini file's line numbers count its first line as 1, while "2 lines read"
  // counts only the lines under the section's heading.
  EXPECT_EQ(o.lines,
            (std::vector<std::string>{
                "ok       QUILBRANE names " + path("qb.ini") + ", which can be read",
                "ok       section [QUILBRANE] found at line 1, 2 lines read",
                "ok       line 2 \"RESULT results/app.qbr ACCUMULATE\": results file "
                "results/app.qbr, ACCUMULATE on",
                "ok       line 3 \"LOGNAME results/app.log\": log file results/app.log",
                "setting  RESULT results/app.qbr, ACCUMULATE ON",
                "setting  LOGNAME results/app.log",
                "setting  ECHOLOG ON, DEBUG OFF, TIMESTAMP ON, COMMIT-TRACE OFF, "
                "STOREDPROCEDURE OFF",
                "ok       results folder results exists and can be written",
                "ok       results file results/app.qbr does not exist yet: the first run "
                "creates it",
                "ok       log folder results exists and can be written",
                "ok       COB_PRE_LOAD names " + library + ", a loadable copy of the recorder",
                "ok       message catalogue " + folder + "qbrn.cat found beside the library",
                "recording will work as configured",
            }));
  // The doctor only looks: no folder or file was made.
  EXPECT_FALSE(file_exists("results/app.qbr"));
}

TEST_F(DoctorTest, TheVariableUnsetEmptyOrNamingWhatCannotBeRead) {
  // A directory exists under its name and yet cannot be read as an ini file, so it needs a verdict
  // different from that of a missing file.
  fs::create_directory(path("folder.ini"));
  struct Case {
    // No value means the variable is unset, while "" means it is set and empty; the two give
    // different verdicts.
    std::optional<std::string> value;
    std::string verdict;
  };
  for (const Case& c : {
           Case{std::nullopt,
                "PROBLEM  QUILBRANE is not set: the recorder records nothing and the application "
                "runs as without it"},
           Case{"",
                "PROBLEM  QUILBRANE is set but empty: no ini file can be opened, nothing is "
                "recorded"},
           Case{path("absent.ini"),
                "PROBLEM  QUILBRANE names " + path("absent.ini") +
                    ", which cannot be read (No such file or directory): the recorder shows "
                    "\"Cannot open the ini file\" and records nothing"},
           Case{path("folder.ini"),
                "PROBLEM  QUILBRANE names " + path("folder.ini") +
                    ", which cannot be read (it is a directory): the recorder shows \"Cannot "
                    "open the ini file\" and records nothing"},
       }) {
    if (c.value) {
      setenv("QUILBRANE", c.value->c_str(), 1);
    } else {
      unsetenv("QUILBRANE");
    }
    Outcome o = doctor();
    EXPECT_EQ(o.status, 1);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines[0], c.verdict);
    // Exactly one problem is counted: the checks that follow go on with the default settings and
    // must not add problems that only result from the missing ini file.
    EXPECT_EQ(o.lines.back(), "1 problem: recording will not work as configured");
  }
}

// Blanks after the name do not count for the reader, so a run records; the doctor reads
// the same file.
TEST_F(DoctorTest, BlanksAfterTheVariablesValueAreNotPartOfTheName) {
  ini_text("[QUILBRANE]\nRESULT r.qbr ACCUMULATE\n");
  // This replaces the value ini_text has just set, so the order of the two calls matters. The
  // expected verdict shows the path without the two blanks.
  setenv("QUILBRANE", (path("qb.ini") + "  ").c_str(), 1);
  Outcome o = doctor();
  EXPECT_EQ(o.status, 0) << joined(o.lines);
  EXPECT_TRUE(o.has("ok       QUILBRANE names " + path("qb.ini") + ", which can be read"))
      << joined(o.lines);
  EXPECT_TRUE(
      o.has("ok       line 2 \"RESULT r.qbr ACCUMULATE\": results file r.qbr, ACCUMULATE on"))
      << joined(o.lines);
}

// $INI in a verdict stands for the ini file's path.
struct SectionCase {
  const char* label;
  const char* text;
  // Not the full output: lines between these may differ, but those listed must appear in this
  // order.
  std::vector<std::string> verdicts;  // in order, among the lines
  int status;
};

class DoctorSectionTest : public DoctorTest, public ::testing::WithParamInterface<SectionCase> {};

// Each search starts from the line where the previous verdict was found, which is what checks the
// order. Once a verdict is missing, the position stays at the end and the remaining ones are
// reported as missing too.
TEST_P(DoctorSectionTest, SectionFoundMissedOrEmpty) {
  ini_text(GetParam().text);
  Outcome o = doctor();
  EXPECT_EQ(o.status, GetParam().status) << joined(o.lines);
  auto at = o.lines.begin();
  for (std::string verdict : GetParam().verdicts) {
    // The cases are built outside any test, where the fixture's path() cannot be called, so the
    // path is filled in here. Only the first $INI of a verdict is replaced.
    if (size_t ini = verdict.find("$INI"); ini != std::string::npos) {
      verdict.replace(ini, 4, path("qb.ini"));
    }
    at = std::find(at, o.lines.end(), verdict);
    EXPECT_NE(at, o.lines.end()) << "missing or out of order: " << verdict << "\n"
                                 << joined(o.lines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorSectionTest,
    ::testing::Values(
        SectionCase{"missing",
                    "[OTHER]\nRESULT x.qbr\n",
                    {"PROBLEM  no section [QUILBRANE] in $INI (sections and keys match in any "
                     "case): nothing is read from the file, the defaults apply"},
                    1},
        SectionCase{"trailing_blank",
                    "; settings\n[QUILBRANE ]\nRESULT x.qbr\n",
                    {"PROBLEM  line 2 \"[QUILBRANE ]\" is not [QUILBRANE]: the blanks inside "
                     "the brackets make it another section",
                     "PROBLEM  no section [QUILBRANE] in $INI: nothing is read from the file, "
                     "the defaults apply",
                     "setting  RESULT run-????, ACCUMULATE ON"},
                    1},
        SectionCase{"misspelt",
                    "[QUILBRAN]\nRESULT x.qbr\n",
                    {"PROBLEM  line 1 \"[QUILBRAN]\" is not [QUILBRANE]: it is spelt "
                     "differently"},
                    1},
        SectionCase{"other_case_is_the_section",
                    "[other]\n[quilbrane]\nRESULT x.qbr\n",
                    {"ok       section [QUILBRANE] found at line 2 (written [quilbrane]; the "
                     "name matches in any case), 1 line read",
                     "setting  RESULT x.qbr, ACCUMULATE OFF"},
                    0},
        SectionCase{"empty",
                    "[QUILBRANE]\n[OTHER]\nRESULT x.qbr\n",
                    {"note     section [QUILBRANE] at line 1 holds no settings: the defaults "
                     "apply"},
                    0},
        // Only the first section of the name is read, also when it is empty.
        SectionCase{"second_section",
                    "[QUILBRANE]\nRESULT c.qbr\n[OTHER]\n[quilbrane]\nRESULT e.qbr\n",
                    {"ok       section [QUILBRANE] found at line 1, 1 line read",
                     "PROBLEM  line 4 \"[quilbrane]\": a second section [QUILBRANE]; the reader "
                     "reads only the first (line 1), so the lines under this one are ignored",
                     "setting  RESULT c.qbr, ACCUMULATE OFF"},
                    1},
        SectionCase{"second_section_after_an_empty_one",
                    "[QUILBRANE]\n[OTHER]\n[QUILBRANE]\nRESULT e.qbr\n",
                    {"note     section [QUILBRANE] at line 1 holds no settings: the defaults "
                     "apply",
                     "PROBLEM  line 3 \"[QUILBRANE]\": a second section [QUILBRANE]; the reader "
                     "reads only the first (line 1), so the lines under this one are ignored",
                     "setting  RESULT run-????, ACCUMULATE ON"},
                    1}),
    [](const auto& info) { return std::string(info.param.label); });

// One line of the ini section and the verdict the doctor must give on it; an empty verdict marks a
// line that gets none.
struct LineCase {
  const char* line;
  std::string verdict;
};

TEST_F(DoctorTest, EveryLineOfTheSectionWithItsVerdict) {
  const std::vector<LineCase> cases = {
      {"RESULT out.qbr ACCUMULATE",
       "ok       line 2 \"RESULT out.qbr ACCUMULATE\": results file "
       "out.qbr, ACCUMULATE on"},
      {"RESULTS other.qbr",
       "PROBLEM  line 3 \"RESULTS other.qbr\": RESULTS is not a key: the line "
       "is ignored (did you mean RESULT?)"},
      {"LOGNAM run.log",
       "PROBLEM  line 4 \"LOGNAM run.log\": LOGNAM is not a key: the line is "
       "ignored (did you mean LOGNAME?)"},
      {"COLOUR blue",
       "PROBLEM  line 5 \"COLOUR blue\": COLOUR is not a key: the line is ignored "
       "(the keys are RESULT, LOGNAME, ECHOLOG, DEBUG, TIMESTAMP, COMMIT-TRACE and "
       "STOREDPROCEDURE)"},
      {"RESULT=x.qbr",
       "PROBLEM  line 6 \"RESULT=x.qbr\": key=value is not read: the line is "
       "ignored; write \"RESULT x.qbr\", the key and its words separated by "
       "blanks"},
      {"debug maybe",
       "PROBLEM  line 7 \"debug maybe\": MAYBE after DEBUG is not YES, ON, NO or "
       "OFF: the line is ignored, DEBUG stays OFF"},
      {"TIMESTAMP",
       "PROBLEM  line 8 \"TIMESTAMP\": no word after TIMESTAMP is not YES, ON, NO or "
       "OFF: the line is ignored, TIMESTAMP stays ON"},
      {"; a comment", ""},
      {"echolog off", "ok       line 10 \"echolog off\": ECHOLOG OFF"},
      {"LOGNAME", "ok       line 11 \"LOGNAME\": log file QUILBRANE.log (the default name)"},
  };
  std::string text = "[QUILBRANE]\n";
  for (const LineCase& c : cases) text += std::string(c.line) + "\n";
  ini_text(text);
  Outcome o = doctor();
  EXPECT_EQ(o.status, 1);
  for (const LineCase& c : cases) {
    if (c.verdict.empty()) continue;
    EXPECT_TRUE(o.has(c.verdict)) << c.verdict << "\n" << joined(o.lines);
  }
  // The comment is no line of the section to the reader.
  for (const std::string& line : o.lines) EXPECT_EQ(line.find("a comment"), std::string::npos);
  EXPECT_TRUE(o.has("setting  RESULT out.qbr, ACCUMULATE ON"));
  EXPECT_TRUE(o.has("setting  LOGNAME QUILBRANE.log"));
  EXPECT_TRUE(
      o.has("setting  ECHOLOG OFF, DEBUG OFF, TIMESTAMP ON, COMMIT-TRACE OFF, "
            "STOREDPROCEDURE OFF"));
  EXPECT_EQ(o.lines.back(), "6 problems: recording will not work as configured");
}

TEST_F(DoctorTest, WordAfterTheResultNameThatIsNotAccumulate) {
  // Unlike a wrong word after DEBUG, this one does not make the whole line void: the name is still
  // used, and only ACCUMULATE changes. That would lose the earlier results at each run, so it
  // counts as a problem.
  ini_text("[QUILBRANE]\nRESULT out.qbr ACUMULATE\n");
  Outcome o = doctor();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(
      o.has("PROBLEM  line 2 \"RESULT out.qbr ACUMULATE\": the word ACUMULATE after the "
            "name is not ACCUMULATE, so ACCUMULATE is off: every run writes the file anew"))
      << joined(o.lines);
  EXPECT_TRUE(o.has("setting  RESULT out.qbr, ACCUMULATE OFF"));
}

TEST_F(DoctorTest, TimestampOffWarnsThatNoSourceReportIsPossible) {
  ini_text("[QUILBRANE]\nRESULT out.qbr ACCUMULATE\nTIMESTAMP OFF\n");
  Outcome o = doctor();
  // The colon belongs to the text looked for below: it marks the warning, while the line of
  // settings has a comma after TIMESTAMP and its value.
  EXPECT_TRUE(
      o.has("warning  TIMESTAMP OFF: entries are recorded without their compile time "
            "stamp, so qbr report and qbr annotate can match none of them with its block "
            "map: no source-level report is possible (the block figures of qbr summary "
            "and show are)"))
      << joined(o.lines);
  ini_text("[QUILBRANE]\nRESULT out.qbr ACCUMULATE\n");
  // The loop can run over a member of the returned object directly, as binding to that member
  // keeps the whole temporary Outcome alive until the loop ends.
  for (const std::string& line : doctor().lines) {
    EXPECT_EQ(line.find("TIMESTAMP OFF:"), std::string::npos) << line;
  }
}

// The recorder loads, but the modules a run would load were not compiled with qbcobc: a
// run records nothing, which "recording will work" alone would hide.
TEST_F(DoctorTest, ModulesOfTheLibraryFoldersThatAreNotInstrumented) {
  ini_text("[QUILBRANE]\nRESULT out.qbr ACCUMULATE\n");
  fs::create_directory(path("mods"));
  // The file need not be a real module here: the doctor looks for a block map beside it and for
  // the name QUILBRANE in its bytes. The text must therefore not contain that name, or the file
  // would count as instrumented.
  write_file("mods/PLAIN.so", "a module compiled by cobc alone");
  setenv("COB_LIBRARY_PATH", path("mods").c_str(), 1);
  Outcome plain = doctor();
  EXPECT_TRUE(
      plain.has("warning  none of the 1 modules in the library folders is instrumented "
                "(no block map beside it, no call of QUILBRANE in it): the recorder "
                "loads but nothing will be recorded; compile them with qbcobc"))
      << joined(plain.lines);
  // Still no block map, but the name is in the bytes, which is enough. With one instrumented
  // module among two the warning gives way to an ok line.
  write_file("mods/MARKED.so", "...CALL QUILBRANE...");
  Outcome marked = doctor();
  EXPECT_TRUE(marked.has("ok       1 of 2 modules in the library folders are instrumented"))
      << joined(marked.lines);
  unsetenv("COB_LIBRARY_PATH");
}

// The names the doctor reports are the ones a run then writes: <PID> and run numbering
// come from the recorder's own reader.
TEST_F(DoctorTest, NamesAfterPidAndNumberingAreTheOnesARunWrites) {
  // Fixes the process identifier for the doctor and for the run below alike, so that <pid> becomes
  // 777 in both.
  process_id = 777;
  fs::create_directory(path("out"));
  write_file("out/run-01.qbr", "");
  // With run-01.qbr taken, the two question marks become 02. The blank after the name must not be
  // read as a second word, which would be a problem and give status 1. The name <pid> is accepted
  // in small letters.
  ini_text("[QUILBRANE]\nRESULT out/run-?? \nLOGNAME out/job-<pid>.log\n");
  Outcome o = doctor();
  EXPECT_EQ(o.status, 0) << joined(o.lines);
  EXPECT_TRUE(
      o.has("setting  RESULT out/run-02.qbr, ACCUMULATE OFF (the run number of the next "
            "run; each run takes the next free one)"))
      << joined(o.lines);
  EXPECT_TRUE(o.has("setting  LOGNAME out/job-777.log"));
  EXPECT_TRUE(
      o.has("note     <PID> stands for each run's process identifier; the names above "
            "show this process's (777)"));
  // A real run with the same ini file must write exactly the two names the doctor has just
  // announced.
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}}});
  EXPECT_TRUE(file_exists("out/run-02.qbr"));
  EXPECT_TRUE(file_exists("out/job-777.log"));

  // Every number taken: the run records nothing, and the doctor says so.
  for (int n = 0; n <= 9; ++n) write_file("out/one-" + std::to_string(n) + ".qbr", "");
  ini_text("[QUILBRANE]\nRESULT out/one-?\n");
  Outcome full = doctor();
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(
      full.has("PROBLEM  every run number of the RESULT name out/one-? is in use: a run "
               "records nothing"))
      << joined(full.lines);
}

TEST_F(DoctorTest, FoldersThatExistCanBeMadeOrCannot) {
  // A plain file under the folder's name: the path exists, so the verdict must be that it is not a
  // folder rather than that it is missing.
  write_file("plain", "a file where a folder should be");
  struct Case {
    const char* result;
    std::string verdict;
    int status;
  };
  // One missing level is only a note, as the recorder makes it. For deep/er both levels are
  // missing, so it could not be made and the status is 1.
  for (const Case& c : {
           Case{"new/r.qbr",
                "note     results folder new does not exist yet: the recorder creates it when "
                "the run starts",
                0},
           Case{"deep/er/r.qbr",
                "PROBLEM  results folder deep/er does not exist and cannot be created: its "
                "parent deep is missing too (only one level is created)",
                1},
           Case{"plain/r.qbr", "PROBLEM  results folder plain is not a folder", 1},
       }) {
    ini_text(std::string("[QUILBRANE]\nRESULT ") + c.result + " ACCUMULATE\n");
    Outcome o = doctor();
    EXPECT_EQ(o.status, c.status) << c.result << "\n" << joined(o.lines);
    EXPECT_TRUE(o.has(c.verdict)) << c.verdict << "\n" << joined(o.lines);
    // Checked after every case, since the doctor must only announce the folder and leave making it
    // to the recorder.
    EXPECT_FALSE(file_exists("new")) << "the doctor made a folder";
  }
  // The results file now lies in the current folder, which exists, so the status of 1 comes from
  // the log folder alone.
  ini_text("[QUILBRANE]\nRESULT r.qbr ACCUMULATE\nLOGNAME deep/er/r.log\n");
  Outcome log = doctor();
  EXPECT_EQ(log.status, 1);
  EXPECT_TRUE(
      log.has("PROBLEM  log folder deep/er does not exist and cannot be created: its "
              "parent deep is missing too (only one level is created)"))
      << joined(log.lines);
}

TEST_F(DoctorTest, ExistingResultsFileValidDamagedOrForeign) {
  configure({"RESULT kept.qbr ACCUMULATE"});
  run_programs({{"/app/bin/PROGA.so", MODE_COUNTS, 2, {{1, 1}}},
                {"/app/bin/PROGB.so", MODE_COUNTS, 3, {{2, 1}}}});
  std::vector<uint8_t> sound = read_bytes("kept.qbr");
  // The header takes 22 bytes and the first entry starts right after it, so the second starts at
  // 22 plus the first one's length. PROGB comes first with 3 counted items in 9 bytes, a length of
  // 315 + 9 = 324, which puts the second entry at 346.
  uint32_t second = 22 + load_be32(sound, 22 + collector::PR_ALLOC_SIZE);
  // The cut at 400 leaves 400 - 346 = 54 bytes of the second entry, fewer than the 315 of a
  // record, so only PROGB can be kept. The cut has to fall inside the second entry for this case
  // to hold.
  std::string remain = std::to_string(400 - second);
  write_file("cut.qbr", std::string(sound.begin(), sound.begin() + 400));
  // The text must be longer than the 22-byte header, or the file would be refused for its size
  // before its content is looked at.
  write_file("text.qbr", "[QUILBRANE]\nnot results at all, but long enough for a header\n");
  write_file("empty.qbr", "");
  struct Case {
    const char* line;
    std::vector<std::string> verdicts;
    int status;
  };
  // The verdicts follow what a run would do with the file. Damage is a warning with status 0
  // because a run salvages the readable entries, whereas a foreign file cannot be accumulated into
  // and is a problem. With ACCUMULATE off the old content does not matter, so the file is only
  // said to be replaced.
  for (const Case& c : {
           Case{"RESULT kept.qbr ACCUMULATE",
                {"ok       results file kept.qbr is a valid results file: 1 run, 2 entries "
                 "(PROGB.so, PROGA.so), last run on 2026-12-22T15:30"},
                0},
           Case{"RESULT cut.qbr ACCUMULATE",
                {"warning  results file cut.qbr is damaged; a run keeps what can be read (1 "
                 "run, 1 entry (PROGB.so), last run on 2026-12-22T15:30) and drops the rest:",
                 "warning    header: end offset " + std::to_string(sound.size()) +
                     " is past the end of the file (400 bytes); only the entries within the "
                     "file are read",
                 "warning    entry at offset " + std::to_string(second) + ": only " + remain +
                     " bytes remain before the end offset 400, below the record size 315; "
                     "dropped with the rest (" +
                     remain + " bytes)"},
                0},
           Case{"RESULT text.qbr ACCUMULATE",
                {"PROBLEM  results file text.qbr: not a results file: the header's run date "
                 "and time are not digits: it is no results file to accumulate into"},
                1},
           Case{"RESULT empty.qbr ACCUMULATE",
                {"ok       results file empty.qbr is empty: the next run starts it"},
                0},
           Case{"RESULT kept.qbr",
                {"note     results file kept.qbr exists; with ACCUMULATE off the next run "
                 "replaces it"},
                0},
       }) {
    ini_text(std::string("[QUILBRANE]\n") + c.line + "\n");
    Outcome o = doctor();
    EXPECT_EQ(o.status, c.status) << c.line << "\n" << joined(o.lines);
    for (const std::string& v : c.verdicts) EXPECT_TRUE(o.has(v)) << v << "\n" << joined(o.lines);
  }
  // None of the cases may have changed the file, not even the one where the next run would replace
  // it.
  EXPECT_EQ(read_bytes("kept.qbr"), sound);
}

TEST_F(DoctorTest, PreLoadNamesTheRecorderOrSomethingElse) {
  ini_text("[QUILBRANE]\nRESULT r.qbr ACCUMULATE\n");
  std::string library = QB_LIBRARY;
  // Here the folder has no slash at its end, as it also serves as an entry of COB_LIBRARY_PATH;
  // names are added with their own slash.
  std::string folder = library.substr(0, library.rfind('/'));
  // The text is longer than the 64 bytes of a 64-bit ELF header, because the loader reports a
  // shorter file as too short instead of giving the "invalid ELF header" expected below.
  write_file("fake.so", std::string(200, 'x') + ": a text, not a shared library");
  write_file("rt.cfg", "# run-time configuration\npre_load " + library + "\n");
  write_file("none.cfg", "physical_cancel true\n");
  // The run-time looks in COB_LIBRARY_PATH (else the configuration's library_path), then in
  // the current folder, for NAME.so.
  fs::create_directory(path("sub"));
  // The link is put into a subfolder so that the bare name libquilbrane is not yet found in the
  // current folder during the cases below.
  fs::create_symlink(library, path("sub/libquilbrane.so"));
  write_file("path.cfg", "library_path " + folder + "\npre_load libquilbrane\n");
  // The run-time's default configuration, runtime.cfg in COB_CONFIG_DIR.
  fs::create_directory(path("config"));
  write_file("config/runtime.cfg", "pre_load " + library + "\n");
  fs::create_directory(path("plain-config"));
  write_file("plain-config/runtime.cfg", "physical_cancel true\n");
  // A shared library that loads without error but has no entry QUILBRANE, for the cases where
  // loading alone must not be enough.
  const std::string other = QB_TEST_PROGRAM_MODULE;
  // The variables to set for the case, the lines that must appear, the status, and lines that must
  // not appear. Variables not listed are unset.
  struct Case {
    std::map<std::string, std::string> variables;
    std::vector<std::string> verdicts;
    int status;
    std::vector<std::string> absent = {};
  };
  // The status depends on whether at least one pre-load name leads to a loadable recorder. In the
  // list of three, the other library is a note and the missing one a warning, and the status stays
  // 0 because the third is the recorder. The same missing library as the only name is a PROBLEM
  // with status 1.
  for (const Case& c : {
           Case{{{"COB_PRE_LOAD", library}},
                {"ok       COB_PRE_LOAD names " + library + ", a loadable copy of the recorder"},
                0},
           Case{{{"COB_PRE_LOAD", "libquilbrane"}, {"COB_LIBRARY_PATH", "/nowhere:" + folder}},
                {"ok       COB_PRE_LOAD names " + library + ", a loadable copy of the recorder"},
                0},
           Case{{{"COB_PRE_LOAD", "libquilbrane"}},
                {"PROBLEM  COB_PRE_LOAD names libquilbrane, which is not found in the folders "
                 "of COB_LIBRARY_PATH",
                 "PROBLEM  no pre-load names a loadable copy of the recorder: nothing is "
                 "recorded"},
                1},
           Case{{{"COB_PRE_LOAD", folder + "/libquilbrane"}},
                {"PROBLEM  COB_PRE_LOAD names " + folder +
                 "/libquilbrane, which is not found (write the path with \".so\")"},
                1},
           Case{{{"COB_PRE_LOAD", path("fake.so")}},
                {"PROBLEM  COB_PRE_LOAD names " + path("fake.so") +
                 ", which cannot be loaded: " + path("fake.so") + ": invalid ELF header"},
                1},
           Case{{{"COB_PRE_LOAD", QB_TEST_PROGRAM_MODULE}},
                {std::string("PROBLEM  COB_PRE_LOAD names ") + QB_TEST_PROGRAM_MODULE +
                 ", which loads, but is not the recorder (it has no entry QUILBRANE)"},
                1},
           Case{{{"COB_RUNTIME_CONFIG", path("rt.cfg")}},
                {"ok       pre_load of " + path("rt.cfg") + " names " + library +
                 ", a loadable copy of the recorder"},
                0},
           Case{
               {{"COB_RUNTIME_CONFIG", path("none.cfg")}},
               {"note     the run-time configuration " + path("none.cfg") + " has no pre_load line",
                "PROBLEM  no pre-load names a loadable copy of the recorder: nothing is "
                "recorded"},
               1},
           // A slip in the name: the copy of the recorder it was meant to be is named.
           Case{{{"COB_PRE_LOAD", folder + "/libquilbrain.so"}},
                {"PROBLEM  COB_PRE_LOAD names " + folder +
                 "/libquilbrain.so, which is not "
                 "found (did you mean " +
                 folder + "/libquilbrane.so?)"},
                1},
           // The run-time adds ".so" itself: it looks for libquilbrane.so.so.
           Case{{{"COB_PRE_LOAD", "libquilbrane.so"}, {"COB_LIBRARY_PATH", folder}},
                {"PROBLEM  COB_PRE_LOAD names libquilbrane.so, which is not found: the run-time "
                 "adds \".so\" itself and looks for libquilbrane.so.so in the folders of "
                 "COB_LIBRARY_PATH (write libquilbrane)"},
                1},
           // The current folder comes after COB_LIBRARY_PATH (a bare name in it: below).
           Case{{{"COB_PRE_LOAD", "sub/libquilbrane"}},
                {"ok       COB_PRE_LOAD names ./sub/libquilbrane.so, a loadable copy of the "
                 "recorder"},
                0},
           // Other libraries of the list are loaded too, or skipped when missing: recording
           // works all the same.
           Case{{{"COB_PRE_LOAD", other + ":/nowhere/libx.so:" + library}},
                {"note     COB_PRE_LOAD names " + other +
                     ", which loads, but is not the recorder (it has no entry QUILBRANE)",
                 "warning  COB_PRE_LOAD names /nowhere/libx.so, which is not found",
                 "ok       COB_PRE_LOAD names " + library + ", a loadable copy of the recorder"},
                0},
           // A set COB_PRE_LOAD replaces the configuration's pre_load; an empty one does not.
           Case{{{"COB_PRE_LOAD", "/nowhere/libx.so"}, {"COB_RUNTIME_CONFIG", path("rt.cfg")}},
                {"PROBLEM  COB_PRE_LOAD names /nowhere/libx.so, which is not found",
                 "note     the pre_load of " + path("rt.cfg") +
                     " is not used: COB_PRE_LOAD replaces it"},
                1,
                {"ok       pre_load of " + path("rt.cfg") + " names " + library +
                 ", a loadable copy of the recorder"}},
           Case{{{"COB_PRE_LOAD", ""}, {"COB_RUNTIME_CONFIG", path("rt.cfg")}},
                {"ok       pre_load of " + path("rt.cfg") + " names " + library +
                 ", a loadable copy of the recorder"},
                0},
           // The configuration's library_path serves when COB_LIBRARY_PATH is not set.
           Case{{{"COB_RUNTIME_CONFIG", path("path.cfg")}},
                {"ok       pre_load of " + path("path.cfg") + " names " + folder +
                 "/libquilbrane.so, a loadable copy of the recorder"},
                0},
           // Without COB_RUNTIME_CONFIG the run-time reads its default configuration.
           Case{{{"COB_CONFIG_DIR", path("config")}},
                {"ok       pre_load of " + path("config") + "/runtime.cfg names " + library +
                 ", a loadable copy of the recorder"},
                0},
           Case{{{"COB_CONFIG_DIR", path("plain-config")}},
                {"PROBLEM  neither COB_PRE_LOAD nor COB_RUNTIME_CONFIG is set: the run-time "
                 "does not load the recorder, nothing is recorded"},
                1},
           Case{{{"COB_CONFIG_DIR", path("config")}, {"COB_RUNTIME_CONFIG", path("none.cfg")}},
                {"PROBLEM  no pre-load names a loadable copy of the recorder: nothing is "
                 "recorded"},
                1},
           Case{{},
                {"PROBLEM  neither COB_PRE_LOAD nor COB_RUNTIME_CONFIG is set: the run-time "
                 "does not load the recorder, nothing is recorded"},
                1},
       }) {
    // Nothing may carry over from the case before, nor the recorder that SetUp put into
    // COB_PRE_LOAD: the last case lists no variables and expects that none is set.
    for (const char* name :
         {"COB_PRE_LOAD", "COB_RUNTIME_CONFIG", "COB_LIBRARY_PATH", "COB_CONFIG_DIR"}) {
      unsetenv(name);
    }
    // An empty value still sets the variable, which the case with an empty COB_PRE_LOAD relies on.
    for (const auto& [name, value] : c.variables) setenv(name.c_str(), value.c_str(), 1);
    Outcome o = doctor();
    EXPECT_EQ(o.status, c.status) << joined(o.lines);
    for (const std::string& v : c.verdicts) EXPECT_TRUE(o.has(v)) << v << "\n" << joined(o.lines);
    // Shows that the pre_load of rt.cfg is really left out when COB_PRE_LOAD is set, and not
    // reported as usable beside the problem.
    for (const std::string& v : c.absent) EXPECT_FALSE(o.has(v)) << v << "\n" << joined(o.lines);
  }
  unsetenv("COB_RUNTIME_CONFIG");
  setenv("COB_PRE_LOAD", "libquilbrane", 1);
  setenv("COB_LIBRARY_PATH", "/nowhere", 1);
  // This link must not exist before the loop has ended: an earlier case expects the bare name
  // libquilbrane not to be found. COB_LIBRARY_PATH leads nowhere, so the search goes on to the
  // current folder and the verdict names ./libquilbrane.so.
  fs::create_symlink(library, path("libquilbrane.so"));
  Outcome here = doctor();
  EXPECT_EQ(here.status, 0) << joined(here.lines);
  EXPECT_TRUE(
      here.has("ok       COB_PRE_LOAD names ./libquilbrane.so, a loadable copy of the recorder"))
      << joined(here.lines);
}

TEST_F(DoctorTest, MessageCatalogueBesideTheLibraryThroughNlspathOrMissing) {
  ini_text("[QUILBRANE]\nRESULT r.qbr ACCUMULATE\n");
  std::string library = QB_LIBRARY;
  std::string folder = library.substr(0, library.rfind('/'));
  // A copy of the library without its catalogue.
  fs::create_directory(path("lib"));
  // Only the library is copied, so there is no qbrn.cat beside it. COB_PRE_LOAD must then name the
  // copy, since the doctor looks for the catalogue in the folder of the library it found.
  fs::copy_file(library, path("lib/libquilbrane.so"));
  setenv("COB_PRE_LOAD", path("lib/libquilbrane.so").c_str(), 1);

  unsetenv("NLSPATH");
  Outcome missing = doctor();
  // A missing catalogue is a warning and no problem, so the status stays 0.
  EXPECT_EQ(missing.status, 0) << "recording works without the messages";
  EXPECT_TRUE(missing.has("warning  no message catalogue: neither " + path("lib/qbrn.cat") +
                          " nor qbrn through NLSPATH (not set): every message of the recorder "
                          "reads MISSING"))
      << joined(missing.lines);

  // In NLSPATH %N stands for the catalogue's name, so this leads to qbrn.cat in the original
  // library's folder. The library in use is still the copy, which shows that the catalogue came
  // through the variable and not from beside it.
  setenv("NLSPATH", (folder + "/%N.cat").c_str(), 1);
  Outcome through = doctor();
  EXPECT_TRUE(
      through.has("ok       message catalogue qbrn found through NLSPATH (" + folder + "/%N.cat)"))
      << joined(through.lines);
}

}  // namespace
}  // namespace qb::qbr::testing

// qbcobc as a drop-in cobc: options and files pass through to the same outputs, errors
// are cobc's own, several files make one module or several, modes and maps as promised.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;
using qb::qbcobc::RunResult;

// Googletest builds a new fixture object for each test, so every test has its own temp_ and names
// such as "plain" or "inst" can be used again by other tests without clashing.
class OptionsTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies can start
  // the compiler without checking for it again.
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  }
  qb::test::TempDir temp_;
  // Asking twice for one name is no error: create_directories accepts a directory that is already
  // there, and its files stay.
  std::string dir(const std::string& name) {
    fs::create_directories(temp_.path() + "/" + name);
    return temp_.path() + "/" + name;
  }
};

// The files in a directory, without maps and kept sources.
std::vector<std::string> outputs(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // These two endings are what qbcobc adds to what cobc writes. With them left out, the lists of
    // a cobc and a qbcobc directory can be compared for equality.
    if (n.ends_with(".qbmap") || n.ends_with(".qbcobc.cob")) continue;
    names.push_back(n);
  }
  // A directory_iterator gives its entries in no specified order, so two equal directories could
  // give differing lists without the sort.
  std::sort(names.begin(), names.end());
  return names;
}

// The argument list is taken by value, so the caller's own list stays without a compiler in front
// and can be given to cobc and qbcobc in turn.
std::vector<std::string> with(std::vector<std::string> argv, const std::string& compiler) {
  argv.insert(argv.begin(), compiler);
  return argv;
}

// One command line and the way to run its result. The same arguments go to both compilers, so an
// output name in them must be relative, or both would write to one file.
struct PassThrough {
  const char* name;
  std::vector<std::string> args;  // the cobc arguments
  std::vector<std::string> run;   // how to run what was built, in its directory
};

// Googletest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const PassThrough& p, std::ostream* os) { *os << p.name; }

class PassThroughTest : public OptionsTest, public ::testing::WithParamInterface<PassThrough> {};

// The cobc build is the reference: status, output, errors and file names of the qbcobc build are
// held against it, and then the two programs are run and compared in the same way.
TEST_P(PassThroughTest, BuildsWhatCobcBuildsAndRunsAlike) {
  const PassThrough& p = GetParam();
  // Both compilers write the same file names, so each needs a directory of its own, or the second
  // build would replace the first.
  std::string plain = dir("plain"), inst = dir("inst");
  RunResult a = run_in(plain, with(p.args, cobc()));
  RunResult b = run_in(inst, with(p.args, qbcobc()));
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  // The comparisons above are made even if cobc fails, but without a cobc build there is nothing
  // to run, so the test stops here.
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(outputs(inst), outputs(plain));
  Environment env;
  // The path is relative to the directory of the run, so one environment serves both runs and each
  // cobcrun loads the module built in its own directory.
  env.set["COB_LIBRARY_PATH"] = ".";
  RunResult ra = run_in(plain, p.run, env);
  RunResult rb = run_in(inst, p.run, env);
  EXPECT_EQ(rb.out, ra.out);
  EXPECT_EQ(rb.status, ra.status);
  // Two silent programs would also compare equal, so each case needs a program that prints
  // something.
  EXPECT_FALSE(ra.out.empty());
}

// The table is a local static, built at the first call and not while globals are being
// initialised, so the calls to program() and programs_dir() in it do not depend on the
// initialisation order of other files.
const std::vector<PassThrough>& pass_throughs() {
  static const std::vector<PassThrough> table = {
      {"ExecutableWithOutputName", {"-x", "-o", "basic", program("QCBASIC.cob")}, {"./basic"}},
      {"ExecutableNamedAfterSource", {"-x", program("QCBASIC.cob")}, {"./QCBASIC"}},
      {"FreeFormat", {"-x", "-free", program("QCFREE.cob")}, {"./QCFREE"}},
      {"CopybookPath", {"-x", "-I", programs_dir(), program("QCCOPY.cob")}, {"./QCCOPY"}},
      {"CopybookPathJoined", {"-x", "-I" + programs_dir(), program("QCCOPY.cob")}, {"./QCCOPY"}},
      {"IbmDialect", {"-x", "-std=ibm", program("QCEVAL.cob")}, {"./QCEVAL"}},
      {"StrictDialect", {"-x", "-std=mf-strict", program("QCSRCH.cob")}, {"./QCSRCH"}},
      {"StandardDialect", {"-x", "-std=cobol85", program("QCBASIC.cob")}, {"./QCBASIC"}},
      {"OptimisedWithWarnings", {"-x", "-O2", "-Wall", program("QCARITH.cob")}, {"./QCARITH"}},
      {"Module", {"-m", program("QCSECT.cob")}, {"cobcrun", "QCSECT"}},
      {"ModuleByDefault", {"-o", "QCSECT.so", program("QCSECT.cob")}, {"cobcrun", "QCSECT"}},
      {"ModulesOfSeveralFiles",
       {"-m", program("QCMAIN.cob"), program("QCSUB.cob")},
       {"cobcrun", "QCMAIN"}},
  };
  return table;
}

// The row's name becomes the last part of the test's name, so names must be unique in the table
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Options, PassThroughTest, ::testing::ValuesIn(pass_throughs()),
                         [](const auto& info) { return std::string(info.param.name); });

// With -x and -o the two sources are linked into one executable, so there must be one map and one
// entry, both named after the output, with the blocks of both programs in one numbering.
TEST_F(OptionsTest, SeveralFilesOfOneExecutableAreOneEntryNumberedAcrossTheModule) {
  std::string d = dir("app");
  RunResult built = run_in(d, {qbcobc(), "--qb-mode=counts", "-x", "-o", "app",
                               program("QCMAIN.cob"), program("QCSUB.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  RunResult run = run_in(d, {"./app"}, recording(d));
  // The programs end with status 4, not 0, so this also shows that the recording leaves the exit
  // status alone.
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "SUB ONE\nSUB 1\nSUB 2\n");
  auto map = read_map(d + "/app.qbmap");
  EXPECT_EQ(map.module, "app");
  ASSERT_EQ(map.programs.size(), 2u);
  EXPECT_EQ(map.programs[0].name, "QCMAIN");
  EXPECT_EQ(map.programs[1].name, "QCSUB");
  ASSERT_EQ(map.sources.size(), 2u);
  auto entries = read_entries(d + "/results.qbr");
  ASSERT_EQ(entries.size(), 1u) << "one module, one entry";
  EXPECT_EQ(entries[0].program, "app");
  // The item count and the time stamp are what an entry and its map have in common; both must
  // agree before the counts may be read through the map.
  EXPECT_EQ(entries[0].item_count, map.item_count);
  EXPECT_EQ(entries[0].timestamp, map.timestamp);
  EXPECT_EQ(entries[0].call_count, 3u) << "QCMAIN once, QCSUB twice";
  // The expectations of both sources are read together, because the single entry holds the
  // counters of both programs.
  auto expected = read_expectations({program("QCMAIN.cob"), program("QCSUB.cob")});
  for (const std::string& problem : compare_counts(map, entries[0].counts, expected))
    ADD_FAILURE() << problem;
}

// With -m each source becomes a shared object of its own. One run of QCMAIN, which calls QCSUB,
// must therefore leave two entries, each matching the map of its own module.
TEST_F(OptionsTest, ModulesOfSeveralFilesHaveAMapAndAnEntryEach) {
  std::string d = dir("mods");
  RunResult built =
      run_in(d, {qbcobc(), "--qb-mode=counts", "-m", program("QCMAIN.cob"), program("QCSUB.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  Environment env = recording(d);
  // cobcrun looks here for QCMAIN, and the run-time looks here again when QCMAIN calls QCSUB.
  env.set["COB_LIBRARY_PATH"] = d;
  RunResult run = run_in(d, {"cobcrun", "QCMAIN"}, env);
  EXPECT_EQ(run.status, 4);
  auto entries = read_entries(d + "/results.qbr");
  for (const char* module : {"QCMAIN.so", "QCSUB.so"}) {
    // The map's file name drops the module's extension while the module name inside keeps it:
    // QCMAIN.so is described by QCMAIN.qbmap, whose module field reads "QCMAIN.so".
    auto map = read_map(d + "/" + fs::path(module).stem().string() + ".qbmap");
    EXPECT_EQ(map.module, module);
    // The entry is looked up by name, so the test does not depend on the order in which the
    // modules were recorded.
    auto entry = find_entry(entries, module);
    // The lookup result may be empty, and the lines below dereference it, so the test has to stop
    // here if there is no entry.
    ASSERT_TRUE(entry) << module;
    EXPECT_EQ(entry->item_count, map.item_count);
    EXPECT_EQ(entry->timestamp, map.timestamp);
    // Each module holds one source, so the expectations are read from the file named after the
    // map's first program. at() throws if the map lists no program.
    auto expected = read_expectations({program(map.programs.at(0).name + ".cob")});
    for (const std::string& problem : compare_counts(map, entry->counts, expected))
      ADD_FAILURE() << module << ": " << problem;
  }
}

// Compiling and linking are separate calls here. Which map describes the recorded entry depends on
// how the object names itself, so the test first finds that out and then sets its expectations by
// it.
TEST_F(OptionsTest, AnObjectCompiledApartIsRecordedWhereItsMapIsFound) {
  std::string d = dir("link");
  ASSERT_EQ(run_in(d, {qbcobc(), "--qb-mode=counts", "-c", "-x", program("QCMAIN.cob")}).status, 0);
  EXPECT_EQ(read_map(d + "/QCMAIN.qbmap").module, "QCMAIN.o") << "-c makes an object, -x or not";
  // QCSUB is built by plain cobc, so the first link has exactly one instrumented object and no
  // conflict over the module's entry.
  ASSERT_EQ(run_in(d, {cobc(), "-c", program("QCSUB.cob")}).status, 0);
  RunResult linked = run_in(d, {qbcobc(), "-x", "-o", "app", "QCMAIN.o", "QCSUB.o"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.err, "");
  // The object's programs name the object when the recorder keeps an entry per
  // compilation: the map beside the object is then the entry's. Otherwise the module's one
  // entry is the object's, and the link gives the module that map.
  std::string path = fs::absolute(d + "/QCMAIN.o").lexically_normal().string();
  // The object file is searched as raw bytes for its own absolute path. If the path is in it,
  // entries are kept per compilation and apart is true; every later expectation follows from this
  // flag.
  bool apart = qb::test::read_whole_file(d + "/QCMAIN.o").find(path) != std::string::npos;
  std::string map_path = d + (apart ? "/QCMAIN.qbmap" : "/app.qbmap");
  // The link writes a map for the executable only when the module's one entry stands for the
  // object. With separate entries QCMAIN.qbmap already serves, and app.qbmap must not appear.
  EXPECT_EQ(qb::test::file_exists(d + "/app.qbmap"), !apart);
  auto map = read_map(map_path);
  EXPECT_EQ(map.module, apart ? "QCMAIN.o" : "app");
  RunResult run = run_in(d, {"./app"}, recording(d));
  EXPECT_EQ(run.status, 4);
  auto entries = read_entries(d + "/results.qbr");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].program, map.module);
  EXPECT_EQ(entries[0].timestamp, map.timestamp);
  for (const std::string& problem :
       compare_counts(map, entries[0].counts, read_expectations({program("QCMAIN.cob")})))
    ADD_FAILURE() << problem;
  // Two objects instrumented apart: recorded apart, or else they cannot share the
  // module's one entry, which a warning says.
  ASSERT_EQ(run_in(d, {qbcobc(), "-c", program("QCSUB.cob")}).status, 0);
  // QCSUB.o has just been replaced by an instrumented one, so this link joins two objects that
  // were each numbered on their own.
  RunResult both = run_in(d, {qbcobc(), "-x", "-o", "app2", "QCMAIN.o", "QCSUB.o"});
  EXPECT_EQ(both.status, 0);
  // The warning must come exactly when the objects share one entry: its presence is compared with
  // !apart, so a needless warning fails as well as a missing one.
  EXPECT_EQ(both.err.find("2 objects instrumented in separate calls are linked into app2") !=
                std::string::npos,
            !apart)
      << both.err;
  // No map is written for app2 in either case: with separate entries none is needed, and with a
  // shared one no single map would fit both objects.
  EXPECT_FALSE(qb::test::file_exists(d + "/app2.qbmap"));
}

// A source that cobc must reject, with the options it is compiled under. The text is written to
// BAD.cob in each compiler's directory.
struct BadSource {
  const char* name;
  std::string text;
  std::vector<std::string> options;
};

void PrintTo(const BadSource& b, std::ostream* os) { *os << b.name; }

class CompileErrorTest : public OptionsTest, public ::testing::WithParamInterface<BadSource> {};

// The user must not be able to tell from the messages that the source was rewritten, so status,
// standard output and standard error are compared whole with cobc's.
TEST_P(CompileErrorTest, MessagesAndStatusAreCobcsOwn) {
  const BadSource& bad = GetParam();
  std::string plain = dir("plain"), inst = dir("inst");
  // Each compiler gets its own copy under the same relative name. The messages quote that name, so
  // a path with the directory in it would make them differ.
  for (const std::string& d : {plain, inst}) qb::test::write_whole_file(d + "/BAD.cob", bad.text);
  std::vector<std::string> args = {"-x"};
  args.insert(args.end(), bad.options.begin(), bad.options.end());
  args.push_back("BAD.cob");
  RunResult a = run_in(plain, with(args, cobc()));
  RunResult b = run_in(inst, with(args, qbcobc()));
  // This proves the row does hold a bad source; if cobc accepted it, the comparisons below would
  // test something else.
  EXPECT_NE(a.status, 0);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(outputs(inst), outputs(plain));
  // outputs() leaves maps out of its list, so a map left behind by a failed call has to be looked
  // for separately.
  EXPECT_FALSE(qb::test::file_exists(inst + "/BAD.qbmap"));
}

// The texts are in fixed format: seven blanks put the divisions in column 8, and statements start
// in column 12.
const std::vector<BadSource>& bad_sources() {
  static const std::vector<BadSource> table = {
      {"SyntaxError",
       "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BAD.\n       PROCEDURE DIVISION.\n"
       "           DISPLAY \"X\"\n           MOVE TO\n           STOPP RUN.\n",
       {}},
      {"UndefinedName",
       "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BAD.\n       PROCEDURE DIVISION.\n"
       "       P1.\n           IF NOSUCH = 1 DISPLAY \"X\".\n           GOBACK.\n",
       {"-Wall"}},
      {"MissingCopybook",
       "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BAD.\n       PROCEDURE DIVISION.\n"
       "           COPY NOSUCHBOOK.\n           GOBACK.\n",
       {}},
      {"UnbalancedScope",
       "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BAD.\n       PROCEDURE DIVISION.\n"
       "           PERFORM 2 TIMES\n             DISPLAY \"X\"\n           GOBACK.\n",
       {}},
  };
  return table;
}

INSTANTIATE_TEST_SUITE_P(Errors, CompileErrorTest, ::testing::ValuesIn(bad_sources()),
                         [](const auto& info) { return std::string(info.param.name); });

// One source gives two programs: as it stands it debugs procedures, and with one phrase replaced
// it debugs a data item. Each is run with debugging on and off, in the cobc and the qbcobc build.
TEST_F(OptionsTest, DebuggingOnProceduresAndOnDataRunsAlike) {
  // With debugging switched on at run time, a declarative on every procedure or on a data
  // item sees what it sees in the program cobc compiled; switched off, nothing of it runs.
  std::string d = dir("debug");
  std::string text = qb::test::read_whole_file(program("QCDEBUG.cob"));
  qb::test::write_whole_file(d + "/QCDEBUGP.cob", text);
  const std::string all = "ON ALL PROCEDURES";
  // If the phrase is not in the source, find returns npos and replace throws std::out_of_range, so
  // the test fails rather than run the procedures variant twice.
  text.replace(text.find(all), all.size(), "ON ALL REFERENCES OF WATCHED");
  qb::test::write_whole_file(d + "/QCDEBUGD.cob", text);
  for (const std::string source : {"QCDEBUGP", "QCDEBUGD"}) {
    RunResult plain = run_in(d, {cobc(), "-x", "-o", "plain", source + ".cob"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    RunResult inst = run_in(d, {qbcobc(), "--qb-mode=counts", "-x", "-o", "inst", source + ".cob"});
    ASSERT_EQ(inst.status, 0) << inst.err;
    // The empty string stands for a run without the variable: COB_SET_DEBUG is then not set at
    // all, rather than set to an empty value.
    for (const char* setting : {"Y", ""}) {
      Environment debug;
      if (*setting) debug.set["COB_SET_DEBUG"] = setting;
      RunResult a = run_in(d, {"./plain"}, debug);
      Environment recorded = recording(d);
      if (*setting) recorded.set["COB_SET_DEBUG"] = setting;
      RunResult b = run_in(d, {"./inst"}, recorded);
      // The plain program must show debugging output exactly when the switch is on. Otherwise the
      // comparison below could pass with the declarative never run.
      EXPECT_EQ(a.out.find("DEBUG [") != std::string::npos, *setting != 0) << a.out;
      EXPECT_EQ(b.out, a.out) << source << " COB_SET_DEBUG=" << setting;
      EXPECT_EQ(b.status, a.status);
    }
  }
}

// The program declares a data name that the instrumentation adds too, so cobc accepts the source
// but not its rewritten text. By default the call fails; --qb-allow-uninstrumented turns that into
// a warning and a plain build.
TEST_F(OptionsTest, ASourceThatCompilesOnlyUninstrumentedIsReportedNotLeftUninstrumented) {
  // A name of the generated text, taken by the program itself.
  std::string d = dir("clash");
  qb::test::write_whole_file(d + "/CLASH.cob",
                             "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. CLASH.\n"
                             "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n"
                             "       01  QBCOBC-PCB PIC X.\n       PROCEDURE DIVISION.\n"
                             "           DISPLAY \"CLASH\"\n           STOP RUN.\n");
  RunResult refused = run_in(d, {qbcobc(), "-x", "CLASH.cob"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the instrumented source did not compile"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("QBCOBC-PCB"), std::string::npos) << "cobc's messages follow";
  // Neither a program nor a map may remain, or a build script could take the refused call for a
  // finished one.
  EXPECT_FALSE(qb::test::file_exists(d + "/CLASH"));
  EXPECT_FALSE(qb::test::file_exists(d + "/CLASH.qbmap"));
  RunResult allowed = run_in(d, {qbcobc(), "--qb-allow-uninstrumented", "-x", "CLASH.cob"});
  EXPECT_EQ(allowed.status, 0);
  EXPECT_NE(allowed.err.find("compiled without instrumentation"), std::string::npos);
  EXPECT_EQ(run_in(d, {"./CLASH"}).out, "CLASH\n");
  // A plain build has no counters, so a map beside it would describe blocks that are never
  // recorded.
  EXPECT_FALSE(qb::test::file_exists(d + "/CLASH.qbmap"));
}

// What a refused or failed call may not touch: the user's previous build and its map.
TEST_F(OptionsTest, ARefusedOrFailedCallLeavesThePreviousOutputAsItWas) {
  // cobc_compiles tells whether plain cobc accepts the source. qbcobc must fail in both cases,
  // once over its own text and once over the user's.
  struct Case {
    const char* name;
    std::string source;
    bool cobc_compiles;
  };
  const std::string head = "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. PREV.\n";
  const std::vector<Case> cases = {
      // The generated text's names taken by the program: only the instrumented text fails.
      {"InstrumentedTextFails",
       head + "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n"
              "       01  QBCOBC-PCB PIC X.\n       PROCEDURE DIVISION.\n"
              "           DISPLAY \"NEW\"\n           STOP RUN.\n",
       true},
      {"CobcRejectsTheSource", head + "       PROCEDURE DIVISION.\n           DISPLA \"NEW\".\n",
       false},
  };
  for (const Case& c : cases) {
    std::string d = dir(c.name);
    qb::test::write_whole_file(d + "/PREV.cob", c.source);
    // The previous build and map are written anew for each compiler, since a successful cobc run
    // replaces prog and would spoil the check of qbcobc that follows.
    for (const std::string& compiler : {cobc(), qbcobc()}) {
      qb::test::write_whole_file(d + "/prog", "previous build\n");
      qb::test::write_whole_file(d + "/prog.qbmap", "previous map\n");
      RunResult r = run_in(d, {compiler, "-x", "-o", "prog", "PREV.cob"});
      if (compiler == cobc()) {
        EXPECT_EQ(r.status == 0, c.cobc_compiles) << c.name << ": " << r.err;
        // cobc has rightly replaced prog here, so there is no old output to compare; the loop goes
        // on to qbcobc.
        if (c.cobc_compiles) continue;
      } else {
        EXPECT_NE(r.status, 0) << c.name << ": " << r.err;
      }
      EXPECT_EQ(qb::test::read_whole_file(d + "/prog"), "previous build\n") << c.name;
      EXPECT_EQ(qb::test::read_whole_file(d + "/prog.qbmap"), "previous map\n") << c.name;
      // The listing shows that no temporary file stays behind. prog.qbmap is there too but is left
      // out by outputs(), which is why its content is checked on its own.
      EXPECT_EQ(outputs(d), (std::vector<std::string>{"PREV.cob", "prog"})) << c.name;
    }
  }
  // Where nothing was there before, nothing is left.
  std::string d = dir("none");
  // The first case is used again, the one where cobc itself would succeed: even then a refused
  // call may not leave a program.
  qb::test::write_whole_file(d + "/PREV.cob", cases[0].source);
  EXPECT_EQ(run_in(d, {qbcobc(), "-x", "-o", "prog", "PREV.cob"}).status, 1);
  EXPECT_EQ(outputs(d), std::vector<std::string>{"PREV.cob"});
}

TEST_F(OptionsTest, ASourceLeftUninstrumentedIsCompiledInItsOwnFormatBesideTheOthers) {
  // One fixed-format source that cannot be instrumented beside one that can: the one left
  // as it is compiles as cobc compiles it, and the other is still instrumented.
  std::string d = dir("mixed");
  qb::test::write_whole_file(d + "/TWICEMAIN.cob",
                             "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. TWICEMAIN.\n"
                             "       ENVIRONMENT DIVISION.\n       CONFIGURATION SECTION.\n"
                             "       REPOSITORY.\n           FUNCTION QCTWICE.\n"
                             "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n"
                             "       01  N PIC 9 VALUE 4.\n       PROCEDURE DIVISION.\n"
                             "           DISPLAY \"TWICE \" FUNCTION QCTWICE (N)\n"
                             "           STOP RUN.\n");
  // Sequence numbers and a comment in column 7: fixed format, not free.
  std::string func;
  int seq = 100;
  // The first six blanks of each line give way to a sequence number: 100 has three digits, so
  // three zeros go in front, and the first line becomes "000100* doubles its argument" with the
  // asterisk still in column 7. The numbers may not pass six digits, or the padding length would
  // wrap around.
  for (std::string line :
       {"      * doubles its argument", "       IDENTIFICATION DIVISION.",
        "       FUNCTION-ID. QCTWICE.", "       DATA DIVISION.", "       LINKAGE SECTION.",
        "       01  X PIC 9.", "       01  R PIC 99.",
        "       PROCEDURE DIVISION USING X RETURNING R.", "           COMPUTE R = X * 2",
        "           GOBACK.", "       END FUNCTION QCTWICE."}) {
    std::string number = std::to_string(seq);
    func += std::string(6 - number.size(), '0') + number + line.substr(6) + "\n";
    seq += 100;
  }
  qb::test::write_whole_file(d + "/QCFUNC.cob", func);
  RunResult plain = run_in(d, {cobc(), "-x", "-o", "plain", "TWICEMAIN.cob", "QCFUNC.cob"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  RunResult inst = run_in(d, {qbcobc(), "--qb-allow-uninstrumented", "-x", "-o", "inst",
                              "TWICEMAIN.cob", "QCFUNC.cob"});
  ASSERT_EQ(inst.status, 0) << inst.err;
  // Leaving one source as it is must not be reported as a failed compile, which is what would show
  // if its text reached cobc in the wrong format.
  EXPECT_EQ(inst.err.find("did not compile"), std::string::npos) << inst.err;
  RunResult a = run_in(d, {"./plain"});
  RunResult b = run_in(d, {"./inst"}, recording(d));
  // N is 4 and the function returns 4 * 2 in a PIC 99 item, hence the two digits "08".
  EXPECT_EQ(a.out, "TWICE 08\n");
  EXPECT_EQ(b.out, a.out);
  ASSERT_TRUE(qb::test::file_exists(d + "/inst.qbmap")) << "the other source is instrumented";
  auto map = read_map(d + "/inst.qbmap");
  ASSERT_FALSE(map.programs.empty());
  EXPECT_EQ(map.programs[0].name, "TWICEMAIN");
  auto entry = find_entry(read_entries(d + "/results.qbr"), "inst");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->timestamp, map.timestamp);
}

TEST_F(OptionsTest, WhatTheCompilePrintsIsPrintedOnceWhateverTheOutcome) {
  // >>DISPLAY prints at compile time: once for a compiled call, once when the instrumented
  // text fails and cobc's own run answers, once when the source is refused.
  const std::string head =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. SAYS.\n"
      "       >>DISPLAY \"compiling SAYS\"\n       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n";
  const std::string body =
      "       PROCEDURE DIVISION.\n           DISPLAY \"RUN\"\n           STOP RUN.\n";
  // Without the extra item the instrumented text compiles; with it the name clashes and qbcobc
  // falls back to cobc's own run. The flag below lets both end with status 0.
  for (const std::string& items : {std::string(), std::string("       01  QBCOBC-PCB PIC X.\n")}) {
    std::string d = dir(items.empty() ? "compiles" : "falls-back");
    qb::test::write_whole_file(d + "/SAYS.cob", head + items + body);
    RunResult a = run_in(d, {cobc(), "-x", "-o", "plain", "SAYS.cob"});
    RunResult b =
        run_in(d, {qbcobc(), "--qb-allow-uninstrumented", "-x", "-o", "inst", "SAYS.cob"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    // This fixes the reference at one printed line, so the comparison that follows fails if a
    // second compile attempt inside qbcobc lets its output through.
    EXPECT_EQ(a.out, "compiling SAYS\n");
    EXPECT_EQ(b.out, a.out) << d;
  }
}

TEST_F(OptionsTest, AModuleCompiledTwiceGivesMapsWhoseTimeStampsMatchTheirEntries) {
  std::string d = dir("twice");
  std::vector<std::string> stamps;
  // Both builds use the output name prog, so the second replaces the first map. Each map is copied
  // aside under its own name, and each run records into a file of its own.
  for (const char* out : {"first", "second"}) {
    RunResult built = run_in(d, {qbcobc(), "-x", "-o", "prog", program("QCBASIC.cob")});
    ASSERT_EQ(built.status, 0) << built.err;
    fs::copy_file(d + "/prog.qbmap", d + "/" + out + ".qbmap");
    RunResult run = run_in(d, {"./prog"}, recording(d, std::string(out) + ".qbr"));
    EXPECT_EQ(run.status, 0);
    auto entries = read_entries(d + "/" + out + ".qbr");
    ASSERT_EQ(entries.size(), 1u);
    auto map = read_map(d + "/" + out + ".qbmap");
    EXPECT_EQ(entries[0].timestamp, map.timestamp);
    stamps.push_back(map.timestamp);
    sleep(1);  // the stamp counts seconds
  }
  // With different stamps, an entry of the first build cannot be taken for one of the second,
  // although source and output name are the same.
  EXPECT_NE(stamps[0], stamps[1]);
}

TEST_F(OptionsTest, HitsModeIsTheDefaultAndAccumulatedCellsCountRuns) {
  std::string d = dir("hits");
  RunResult built = run_in(d, {qbcobc(), "-x", "-o", "prog", program("QCBASIC.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  auto map = read_map(d + "/prog.qbmap");
  EXPECT_EQ(map.mode, qb::qbmap::MarkerMode::HITS);
  RunResult named =
      run_in(d, {qbcobc(), "--qb-mode=hits", "-x", "-o", "named", program("QCBASIC.cob")});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(read_map(d + "/named.qbmap").mode, qb::qbmap::MarkerMode::HITS);
  for (int run = 0; run < 3; ++run) {
    // The word after the file name asks for runs to be added up: three runs must leave one entry
    // and not three.
    RunResult r = run_in(d, {"./prog"}, recording(d, "results.qbr ACCUMULATE"));
    EXPECT_EQ(r.status, 0) << r.err;
  }
  auto entries = read_entries(d + "/results.qbr");
  ASSERT_EQ(entries.size(), 1u);
  // The loop below indexes counts by block number, so the sizes must agree first.
  ASSERT_EQ(entries[0].counts.size(), map.item_count);
  // The expected counts tell which blocks ran; each of those ran in all three runs.
  auto expected = read_expectations({program("QCBASIC.cob")});
  // A source line can start several blocks, so the kind picks the expectation among those of the
  // line, and a block with none counts as not run. A cell gains 1 per run however often its block
  // ran: a block run 10 times in each of three runs reads 3, not 30. Block numbers start at 1,
  // cells at 0.
  for (const auto& b : map.blocks) {
    const auto& list = expected.at({map.sources[b.source], b.first_line});
    uint32_t ran = 0;
    for (const auto& e : list)
      if (e.kind == qb::qbmap::block_kind_name(b.kind)) ran = e.count;
    EXPECT_EQ(entries[0].counts[b.number - 1], ran > 0 ? 3u : 0u) << "block " << b.number;
  }
}

// The program repeats a PERFORM body often enough to fill its counter, which must then stay at
// 2^24 - 1 = 16777215 and not wrap to 0.
TEST_F(OptionsTest, CountsStopAtTheLargestThreeByteValue) {
  std::string d = dir("sat");
  RunResult built =
      run_in(d, {qbcobc(), "--qb-mode=counts", "-x", "-o", "prog", program("QCSAT.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  RunResult r = run_in(d, {"./prog"}, recording(d));
  EXPECT_EQ(r.status, 0);
  auto entries = read_entries(d + "/results.qbr");
  auto map = read_map(d + "/prog.qbmap");
  ASSERT_EQ(entries.size(), 1u);
  // Without this flag the test would pass on a map that has no PERFORM body at all, as the loop
  // would check nothing.
  bool found = false;
  for (const auto& b : map.blocks) {
    if (b.kind != qb::qbmap::BlockKind::PERFORM_BODY) continue;
    found = true;
    EXPECT_EQ(entries[0].counts[b.number - 1], 16777215u);
  }
  EXPECT_TRUE(found);
}

TEST_F(OptionsTest, NativeByteOrderIsRecordedInBothModes) {
  // Under binary-byteorder native the run-time stores COMP and COMP-X items little-endian;
  // the counters of counts mode are native machine words and the hits cells single bytes,
  // so neither depends on it, however the order is chosen.
  std::string d = dir("native");
  // The file takes over the default configuration and changes the byte order only, so everything
  // else compiles as in the other builds. Its name is relative and is found because the compiler
  // runs in this directory.
  qb::test::write_whole_file(d + "/native.conf",
                             "include \"default.conf\"\nbinary-byteorder: native # ours\n");
  auto expected = read_expectations({program("QCBASIC.cob")});
  int build = 0;
  for (const char* mode : {"--qb-mode=counts", "--qb-mode=hits"}) {
    // Four spellings in two modes make eight builds, prog1 to prog8, so no build can be mistaken
    // for an earlier one's output.
    for (const std::vector<std::string>& native :
         {std::vector<std::string>{"-fbinary-byteorder=native"},
          // The value as the next argument, as getopt takes it too: no input file.
          std::vector<std::string>{"-fbinary-byteorder", "native"},
          std::vector<std::string>{"-conf=native.conf"},
          std::vector<std::string>{"-conf", "native.conf"}}) {
      SCOPED_TRACE(std::string(mode) + " " + native[0] + " " + native.back());
      const std::string out = "prog" + std::to_string(++build);
      std::vector<std::string> argv = {qbcobc(), mode, "-x", "-o", out};
      argv.insert(argv.end(), native.begin(), native.end());
      argv.push_back(program("QCBASIC.cob"));
      RunResult built = run_in(d, argv);
      ASSERT_EQ(built.status, 0) << built.err;
      std::error_code ec;
      // The earlier results are removed so that each run leaves exactly one entry. The error_code
      // overload does not throw, and in the first round there is no file yet.
      fs::remove(d + "/results.qbr", ec);
      RunResult r = run_in(d, {"./" + out}, recording(d));
      EXPECT_EQ(r.status, 0) << r.err;
      auto map = read_map(d + "/" + out + ".qbmap");
      auto entries = read_entries(d + "/results.qbr");
      ASSERT_EQ(entries.size(), 1u);
      ASSERT_EQ(entries[0].counts.size(), map.item_count);
      const bool counts = std::string(mode) == "--qb-mode=counts";
      for (const auto& b : map.blocks) {
        uint32_t ran = 0;
        for (const auto& e : expected.at({map.sources[b.source], b.first_line}))
          if (e.kind == qb::qbmap::block_kind_name(b.kind)) ran = e.count;
        // Counts mode expects the number itself and hits mode only whether it is above zero: a
        // block run 5 times reads 5 in the one and 1 in the other, after this single run.
        EXPECT_EQ(entries[0].counts[b.number - 1], counts ? ran : (ran > 0 ? 1u : 0u))
            << "block " << b.number;
      }
    }
  }
}

TEST_F(OptionsTest, CompileAndRunWritesTheMapWhenTheProgramEndsWithAStatus) {
  // With -j, cobc's status is the program's: a program ending with RETURN-CODE 5 was
  // built all the same, and its recorded run needs the map.
  std::string plain = dir("job-plain"), inst = dir("job-inst");
  const std::string source =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. JOBRC.\n"
      "       PROCEDURE DIVISION.\n           DISPLAY \"RUN\"\n"
      "           MOVE 5 TO RETURN-CODE\n           STOP RUN.\n";
  qb::test::write_whole_file(plain + "/JOBRC.cob", source);
  qb::test::write_whole_file(inst + "/JOBRC.cob", source);
  RunResult a = run_in(plain, {cobc(), "-x", "-j", "JOBRC.cob"});
  // With -j the program runs inside the compiler call, so the recording environment has to be
  // given to qbcobc itself.
  RunResult b = run_in(inst, {qbcobc(), "-x", "-j", "JOBRC.cob"}, recording(inst));
  // The status must be the program's 5, which shows that the program was built and run; a failed
  // compile would be nonzero too.
  EXPECT_EQ(a.status, 5) << a.err;
  EXPECT_EQ(b.status, a.status) << b.err;
  EXPECT_EQ(b.out, a.out);
  ASSERT_TRUE(qb::test::file_exists(inst + "/JOBRC.qbmap"));
  auto map = read_map(inst + "/JOBRC.qbmap");
  auto entry = find_entry(read_entries(inst + "/results.qbr"), "JOBRC");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->timestamp, map.timestamp);
  EXPECT_EQ(entry->item_count, map.item_count);

  // A source cobc rejects leaves no map, even with -j.
  qb::test::write_whole_file(inst + "/BAD.cob",
                             "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. BAD.\n"
                             "       PROCEDURE DIVISION.\n           DISPLA \"X\".\n");
  RunResult bad = run_in(inst, {qbcobc(), "-x", "-j", "BAD.cob"});
  EXPECT_NE(bad.status, 0);
  EXPECT_FALSE(qb::test::file_exists(inst + "/BAD.qbmap"));
}

// A counts marker raises a cell's low byte alone below 255 and the whole cell after: the
// carry into the higher bytes is exact on either side of each byte's overflow.
TEST_F(OptionsTest, CountsCarryExactlyIntoTheHigherBytesOfACell) {
  std::string d = dir("carry");
  RunResult built =
      run_in(d, {qbcobc(), "--qb-mode=counts", "-x", "-o", "prog", program("QCCARRY.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  RunResult r = run_in(d, {"./prog"}, recording(d));
  EXPECT_EQ(r.status, 0);
  auto entries = read_entries(d + "/results.qbr");
  auto map = read_map(d + "/prog.qbmap");
  ASSERT_EQ(entries.size(), 1u);
  // The PERFORM on line L runs its body this often.
  const std::map<uint32_t, uint32_t> times = {{6, 255},    {9, 256},    {12, 257},
                                              {15, 65535}, {18, 65536}, {21, 70000}};
  // Collecting the counts by line and comparing whole maps also catches a PERFORM that is missing
  // or one too many. The chosen values sit around the byte limits: 255 fills one byte and 256 is
  // the first carry; 65535 fills two and 65536 carries into the third; 70000 is 65536 + 4464, so
  // it goes on counting after that carry.
  std::map<uint32_t, uint32_t> counted;
  for (const auto& b : map.blocks)
    if (b.kind == qb::qbmap::BlockKind::PERFORM_BODY)
      counted[b.first_line] = entries[0].counts[b.number - 1];
  EXPECT_EQ(counted, times);
}

TEST_F(OptionsTest, OffHelpAndVersion) {
  std::string d = dir("off");
  // With --qb-off the call still builds the program but writes no map, so the option can stay in a
  // build script.
  RunResult off = run_in(d, {qbcobc(), "--qb-off", "-x", "-o", "prog", program("QCBASIC.cob")});
  EXPECT_EQ(off.status, 0);
  EXPECT_TRUE(qb::test::file_exists(d + "/prog"));
  EXPECT_FALSE(qb::test::file_exists(d + "/prog.qbmap"));
  RunResult help = run_in(d, {qbcobc(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--qb-mode=hits|counts"), std::string::npos);
  // Build scripts read cobc's version from the first line: --version is cobc's, to the
  // byte, and qbcobc's own is --qb-version's and the last line of --help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"-V"},
        std::vector<std::string>{"--version", "-x", program("QCBASIC.cob")}}) {
    RunResult a = run_in(d, with(args, cobc()));
    RunResult b = run_in(d, with(args, qbcobc()));
    EXPECT_EQ(b.out, a.out) << args[0];
    EXPECT_EQ(b.err, a.err) << args[0];
    EXPECT_EQ(b.status, a.status) << args[0];
    // This makes sure cobc really printed its version, since two equal error outputs would also
    // satisfy the comparisons above.
    EXPECT_NE(a.out.find("cobc (GnuCOBOL)"), std::string::npos) << a.out;
  }
  RunResult own = run_in(d, {qbcobc(), "--qb-version"});
  EXPECT_EQ(own.status, 0);
  EXPECT_TRUE(own.out.starts_with("qbcobc (quilbrane) ")) << own.out;
  // The text must be a single line with its newline; together with ends_with below, this makes it
  // the last line of the help as well.
  EXPECT_EQ(std::count(own.out.begin(), own.out.end(), '\n'), 1);
  EXPECT_TRUE(help.out.ends_with(own.out)) << help.out;
  RunResult bad = run_in(d, {qbcobc(), "--qb-mode=often", program("QCBASIC.cob")});
  // A wrong qbcobc option ends with 2, while a refused source ends with 1, so a caller can tell
  // the two apart.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown marker mode 'often'"), std::string::npos);
}

TEST_F(OptionsTest, KeepLeavesTheRewrittenSourceBesideTheOutput) {
  std::string d = dir("keep");
  // The output goes to a subdirectory, apart from both the source and the working directory, so
  // the test shows that the kept file follows -o.
  fs::create_directories(d + "/out");
  RunResult built =
      run_in(d, {qbcobc(), "--qb-keep", "-x", "-o", "out/prog", program("QCBASIC.cob")});
  ASSERT_EQ(built.status, 0) << built.err;
  // The kept file is named after the source, not the output: QCBASIC.cob built as out/prog is kept
  // as out/QCBASIC.qbcobc.cob.
  std::string kept = qb::test::read_whole_file(d + "/out/QCBASIC.qbcobc.cob");
  EXPECT_NE(kept.find("QBCOBC-PCB"), std::string::npos);
  // The #line directives tie the rewritten text to the lines of the source it was made from.
  EXPECT_NE(kept.find("#line"), std::string::npos);
}

}  // namespace
}  // namespace qb::qbcobc::e2e

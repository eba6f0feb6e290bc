// One small COBOL program per construct, compiled with cobc and with qbcobc: the two
// behave alike (output, exit status, files), with and without the recorder, and the
// recorded count of every block is the one written beside it in the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;

// One row of the table below. An empty driver means that the sources are themselves the main
// program; otherwise they become modules that the driver calls, and this choice decides how they
// are built, where the run finds them and which module names the results hold.
struct Construct {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  std::vector<std::string> sources;    // instrumented, compiled in one call
  std::vector<std::string> options;    // cobc options of both compiles
  std::string driver;                  // a plain cobc main program calling the module(s)
  std::vector<std::string> copybooks;  // other files holding expectations
  // The default lets a row leave this field out, as most of them do.
  std::map<std::string, std::string> run_env = {};  // set in every run of both builds
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const Construct& c, std::ostream* os) { *os << c.name; }

const std::vector<Construct>& constructs() {
  // Built at the first call, so programs_dir() is not asked before the table is needed.
  static const std::vector<Construct> table = {
      {"ParagraphsIfNextSentencePerform", {"QCBASIC.cob"}, {}, "", {}},
      {"FreeFormatEvaluate", {"QCFREE.cob"}, {"-free"}, "", {}},
      {"CopyReplacing", {"QCCOPY.cob"}, {"-I", programs_dir()}, "", {"QCCOPY.cpy"}},
      {"NestedProgram", {"QCNEST.cob"}, {}, "", {}},
      {"SeveralProgramsInOneFile", {"QCMULTI.cob"}, {}, "", {}},
      {"EntryPoints", {"QCENTRY.cob"}, {}, "QCENTRYD.cob", {}},
      {"CancelledModule", {"QCCANCEL.cob"}, {}, "QCCANCELD.cob", {}},
      {"Declaratives", {"QCDECL.cob"}, {}, "", {}},
      {"SectionsThruGoToDependingAlter", {"QCSECT.cob"}, {}, "", {}},
      {"EvaluateAlso", {"QCEVAL.cob"}, {}, "", {}},
      {"SearchAndSearchAll", {"QCSRCH.cob"}, {}, "", {}},
      {"FileStatements", {"QCFILE.cob"}, {}, "", {}},
      {"EndOfPage", {"QCPAGE.cob"}, {}, "", {}},
      {"ArithmeticStringExitPerform", {"QCARITH.cob"}, {}, "", {}},
      {"CallOnException", {"QCCALL.cob"}, {}, "", {}},
      {"ExceptionStatusAtEntry", {"QCEXCST.cob"}, {}, "", {}},
      {"UserWordsThatLookLikeKeywordsAndInitialise", {"QCWORDS.cob"}, {}, "", {}},
      {"PerformUntilExitAndForever", {"QCLOOPS.cob"}, {}, "", {}},
      {"FunctionIdUnitsAndRepository", {"QCFUNCID.cob"}, {}, "", {}},
      {"ExceptionAsAnOperandExhibitReadyTrace", {"QCEXCWRD.cob"}, {}, "", {}},
      {"XmlAndJsonGenerateWithAllPhrases", {"QCXMLJSON.cob"}, {}, "", {}},
      {"EntryForGoTo", {"QCGOENTRY.cob"}, {}, "", {}},
      {"ReservedWordsOfAnotherDialectAsNames", {"QCDIAL85.cob"}, {"-std=cobol85"}, "", {}},
      {"ContextSensitiveWordsAsNames", {"QCCTXWRD.cob"}, {"-std=ibm-strict"}, "", {}},
      {"ExceptionNamesUseAfterExceptionRaise", {"QCEXCNAM.cob"}, {}, "", {}},
      {"ExtensionsWithTheirPhrases", {"QCEXTNS.cob"}, {}, "", {}},
      {"AddedArmsAfterAPerform", {"QCCLOSE.cob"}, {}, "", {}},
      {"ReportSection", {"QCREPORT.cob"}, {}, "", {}},
      {"ScreenSectionWithoutWorkingStorage", {"QCSCREEN.cob"}, {}, "", {}},
      {"DebuggingLines", {"QCDLINES.cob"}, {"-fdebugging-line"}, "", {}},
      {"ProcedureDivisionUsingForms", {"QCUSING.cob"}, {}, "QCUSINGD.cob", {}},
      // Debugging declaratives, switched on at run time: they see no inserted statement.
      {"DebuggingOnProceduresFirstInASection",
       {"QCDEBUG.cob"},
       {},
       "",
       {},
       {{"COB_SET_DEBUG", "Y"}}},
      {"DebuggingOnProceduresAndData", {"QCDEBUGL.cob"}, {}, "", {}, {{"COB_SET_DEBUG", "Y"}}},
  };
  return table;
}

class ConstructTest : public ::testing::TestWithParam<Construct> {
 protected:
  void SetUp() override {
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
  }
};

// Builds with `compiler` into dir/out; returns the program to run.
std::string build(const std::string& compiler, const Construct& c, const std::string& dir,
                  const std::string& out) {
  fs::create_directories(dir + "/" + out);
  std::vector<std::string> argv = {compiler};
  // Only qbcobc knows this option. Counts mode is needed because the sources state exact numbers,
  // not just whether a block ran.
  if (compiler == qbcobc()) argv.push_back("--qb-mode=counts");
  // Without a driver the result is the executable out/prog. With one, -m builds a module for each
  // source, named by the compiler after the source (QCENTRY.cob gives QCENTRY.so) and left in the
  // working directory, so that compile runs inside out and gets no -o.
  bool module = !c.driver.empty();
  argv.push_back(module ? "-m" : "-x");
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  if (!module) {
    argv.push_back("-o");
    argv.push_back(out + "/prog");
  }
  for (const std::string& s : c.sources) argv.push_back(program(s));
  auto built = run_in(module ? dir + "/" + out : dir, argv);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a string. After a failed compile the path is still returned and the run fails
  // too.
  EXPECT_EQ(built.status, 0) << compiler << ": " << built.err;
  if (!module) return dir + "/" + out + "/prog";
  // The driver is compiled with plain cobc in both builds, so whatever is recorded comes from the
  // modules under test.
  auto driver = run_in(dir, {cobc(), "-x", "-o", out + "/driver", program(c.driver)});
  EXPECT_EQ(driver.status, 0) << driver.err;
  return dir + "/" + out + "/driver";
}

// A fresh directory for one run, so that files a program writes start anew.
std::string run_dir(const std::string& base, const std::string& name) {
  fs::create_directories(base + "/" + name);
  return base + "/" + name;
}

TEST_P(ConstructTest, BehavesAsCompiledByCobcAndCountsEveryBlock) {
  const Construct& c = GetParam();
  qb::test::TempDir temp;
  const std::string dir = temp.path();
  std::string plain = build(cobc(), c, dir, "plain");
  std::string inst = build(qbcobc(), c, dir, "inst");
  Environment plain_env, inst_env;
  plain_env.set = c.run_env;
  inst_env.set = c.run_env;
  // Both builds give their modules the same file names, and the runs take place in other folders,
  // so this variable alone decides which set the driver loads.
  if (!c.driver.empty()) {
    plain_env.set["COB_LIBRARY_PATH"] = dir + "/plain";
    inst_env.set["COB_LIBRARY_PATH"] = dir + "/inst";
  }
  auto expected = run_in(run_dir(dir, "run-plain"), {plain}, plain_env);

  // Recorded.
  std::string recorded_dir = run_dir(dir, "run-recorded");
  Environment env = recording(recorded_dir);
  // insert leaves a key that is already there as it is: where both name a variable, the one from
  // recording() wins.
  env.set.insert(inst_env.set.begin(), inst_env.set.end());
  auto recorded = run_in(recorded_dir, {inst}, env);
  EXPECT_EQ(recorded.out, expected.out);
  EXPECT_EQ(recorded.err, expected.err);
  EXPECT_EQ(recorded.status, expected.status);

  // Without the library, and with the library but without configuration: same
  // behaviour, nothing recorded.
  std::string bare_dir = run_dir(dir, "run-bare");
  // inst_env holds only the case's own variables and the module folder, nothing of the recorder's.
  auto bare = run_in(bare_dir, {inst}, inst_env);
  EXPECT_EQ(bare.out, expected.out);
  EXPECT_EQ(bare.status, expected.status);
  std::string unconfigured_dir = run_dir(dir, "run-unconfigured");
  Environment unconfigured = recording(unconfigured_dir);
  // Starts from the recorded run's environment and takes out just the configuration, so the two
  // runs differ in this one setting.
  unconfigured.set.erase("QUILBRANE");
  unconfigured.set.insert(inst_env.set.begin(), inst_env.set.end());
  auto quiet = run_in(unconfigured_dir, {inst}, unconfigured);
  EXPECT_EQ(quiet.out, expected.out);
  EXPECT_EQ(quiet.status, expected.status);
  // The recorded run leaves its results under this same name in its own folder, so a file here
  // would mean that a run recorded without being told to.
  EXPECT_FALSE(qb::test::file_exists(bare_dir + "/results.qbr"));
  EXPECT_FALSE(qb::test::file_exists(unconfigured_dir + "/results.qbr"));

  // The map of each module and its entry.
  std::vector<std::string> modules;
  // The name in the map and in the results is that of the built file: prog for an executable, the
  // source's stem with .so for a module.
  if (c.driver.empty())
    modules.push_back("prog");
  else
    for (const std::string& s : c.sources) modules.push_back(fs::path(s).stem().string() + ".so");
  auto entries = read_entries(recorded_dir + "/results.qbr");
  std::vector<std::string> files;
  for (const std::string& s : c.sources) files.push_back(program(s));
  // A block that comes in through COPY belongs to the copybook, and its expected count is written
  // there, so those files are read as well.
  for (const std::string& s : c.copybooks) files.push_back(program(s));
  Expectations expectations = read_expectations(files);
  qb::qbmap::BlockMap all;
  for (const std::string& module : modules) {
    std::string map_path = qb::qbmap::map_path_for_module(dir + "/inst/" + module);
    qb::qbmap::BlockMap map = read_map(map_path);
    EXPECT_EQ(map.module, module);
    auto entry = find_entry(entries, module);
    // ASSERT, because the entry is dereferenced from here on.
    ASSERT_TRUE(entry.has_value()) << module << " has no results entry";
    EXPECT_EQ(entry->timestamp, map.timestamp);
    EXPECT_EQ(entry->item_count, map.item_count);
    // Both sides of the build agree on this: the sources were compiled with --qb-mode=counts, and
    // an entry recorded from them carries mode 2.
    EXPECT_EQ(entry->mode, 2);
    EXPECT_GT(map.item_count, 0u);
    // Each mismatch becomes a failure of its own, so one run shows all the wrong blocks and not
    // just the first.
    for (const std::string& problem : compare_counts(map, entry->counts, expectations))
      ADD_FAILURE() << problem;
    // Every block lies in a program the map lists, and its statements within its lines.
    for (const auto& b : map.blocks) {
      bool listed = false;
      for (const auto& p : map.programs) listed = listed || p.name == b.program;
      EXPECT_TRUE(listed) << "block " << b.number << " names program " << b.program;
      for (const auto& s : b.statements)
        if (s.source == b.source) {
          EXPECT_GE(s.line, b.first_line) << "block " << b.number;
          EXPECT_LE(s.line, b.last_line) << "block " << b.number;
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ConstructTest, ::testing::ValuesIn(constructs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::qbcobc::e2e

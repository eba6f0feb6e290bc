// Builds as projects do them: a Makefile compiles each source on its own with -c into an
// object of another name in another folder, several at once (make -j), and cobc or qbcobc
// links the objects. Every object gets its map beside it, named after the object; a
// rebuild of one object leaves the others' maps alone; the program runs as cobc built it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "qbcobc_e2e_support.h"
#include "support/temp_dir.h"

namespace qb::qbcobc::e2e {
namespace {

namespace fs = std::filesystem;

// The same six names stand in the SUBS line of MAKEFILE and the two lists must agree: a name added
// only here gets a source and two CALLs, but no object is built for it and the link has nothing to
// resolve the CALL with.
const std::vector<std::string> SUBS = {"SUB1", "SUB2", "SUB3", "SUB4", "SUB5", "SUB6"};

// COBC and LINK are set with ?= and a test replaces either on make's command line, so one Makefile
// serves plain, instrumented and mixed builds. -fstatic-call turns MAIN's CALLs into symbols that
// the linker resolves from the SUB objects. Each compile recipe makes obj itself, since with -j no
// recipe can count on another having run; mkdir -p accepts a folder that is already there.
const char* const MAKEFILE =
    "COBC ?= cobc\n"
    "LINK ?= cobc\n"
    "SUBS := SUB1 SUB2 SUB3 SUB4 SUB5 SUB6\n"
    "OBJS := obj/m-MAIN.o $(patsubst %,obj/m-%.o,$(SUBS))\n"
    "bin/app: $(OBJS)\n"
    "\tmkdir -p bin\n"
    "\t$(LINK) -x -o $@ $(OBJS)\n"
    "obj/m-MAIN.o: src/MAIN.cob\n"
    "\tmkdir -p obj\n"
    "\t$(COBC) -c -x -fstatic-call -o $@ $<\n"
    "obj/m-%.o: src/%.cob\n"
    "\tmkdir -p obj\n"
    "\t$(COBC) -c -o $@ $<\n";

// A project: MAIN calls each SUBn, which says who it is and how often it was called.
void write_project(const std::string& dir) {
  // Only src is made here; obj and bin come from the Makefile's recipes.
  fs::create_directories(dir + "/src");
  qb::test::write_whole_file(dir + "/Makefile", MAKEFILE);
  std::string calls;
  for (const std::string& s : SUBS) calls += "           CALL \"" + s + "\"\n";
  // The list of CALLs goes in twice, so MAIN calls SUB1 to SUB6 and then SUB1 to SUB6 again:
  // twelve calls, two for each SUB.
  qb::test::write_whole_file(dir + "/src/MAIN.cob",
                             "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. MAIN.\n"
                             "       PROCEDURE DIVISION.\n" +
                                 calls + calls + "           STOP RUN.\n");
  // N lies in WORKING-STORAGE and keeps its value between calls: the first call makes it 1 and
  // prints FIRST, the second makes it 2 and prints AGAIN.
  for (const std::string& s : SUBS)
    qb::test::write_whole_file(dir + "/src/" + s + ".cob",
                               "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. " + s +
                                   ".\n       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n"
                                   "       01  N PIC 9 VALUE 0.\n       PROCEDURE DIVISION.\n"
                                   "           ADD 1 TO N\n"
                                   "           IF N > 1\n              DISPLAY \"" +
                                   s + " AGAIN\"\n           ELSE\n              DISPLAY \"" + s +
                                   " FIRST\"\n           END-IF\n           GOBACK.\n");
}

// Takes the text of a map, not its path, so that a map read before a rebuild can still be asked
// for its stamp after the file is overwritten. Text that does not decode fails the test and gives
// an empty stamp.
std::string stamp_of(const std::string& map_text) {
  std::string error;
  auto map = qb::qbmap::decode_map(map_text, &error);
  EXPECT_TRUE(map.has_value()) << error;
  return map ? map->timestamp : "";
}

class BuildsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can take cobc and make for
    // granted.
    if (!cobol_available()) GTEST_SKIP() << NO_COBC;
    if (run_in(temp_.path(), {"make", "--version"}).status != 0) GTEST_SKIP() << "no make";
  }
  qb::test::TempDir temp_;
};

TEST_F(BuildsTest, ObjectsBuiltInParallelEachHaveTheirMapBesideThem) {
  // Two copies of one project, so that neither build finds the other's objects up to date.
  std::string plain = temp_.path() + "/plain", inst = temp_.path() + "/inst";
  write_project(plain);
  write_project(inst);
  RunResult a = run_in(plain, {"make", "-s", "-j8"});
  ASSERT_EQ(a.status, 0) << a.err;
  // Only COBC is replaced: the instrumented objects are linked by plain cobc here.
  RunResult b = run_in(inst, {"make", "-s", "-j8", "COBC=" + qbcobc()});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, a.err);
  RunResult ra = run_in(plain, {"bin/app"});
  RunResult rb = run_in(inst, {"bin/app"}, recording(inst));
  EXPECT_EQ(rb.out, ra.out);
  EXPECT_EQ(rb.status, ra.status);
  // Equal outputs could both be empty. SUB6 AGAIN is the last line MAIN's calls print, so finding
  // it shows that both rounds ran.
  EXPECT_NE(ra.out.find("SUB6 AGAIN"), std::string::npos) << ra.out;

  std::vector<std::string> units = {"MAIN"};
  units.insert(units.end(), SUBS.begin(), SUBS.end());
  for (const std::string& u : units) {
    // The map's file name swaps the object's extension, m-SUB1.o to m-SUB1.qbmap, while the module
    // named inside keeps the .o.
    std::string map_path = inst + "/obj/m-" + u + ".qbmap";
    ASSERT_TRUE(qb::test::file_exists(map_path)) << map_path;
    auto map = read_map(map_path);
    EXPECT_EQ(map.module, "m-" + u + ".o");
    ASSERT_EQ(map.programs.size(), 1u);
    EXPECT_EQ(map.programs[0].name, u);
    ASSERT_EQ(map.sources.size(), 1u);
    // make hands the compiler the relative src/SUB1.cob; the map must hold the absolute,
    // normalized path.
    EXPECT_EQ(map.sources[0], fs::path(inst + "/src/" + u + ".cob").lexically_normal().string());
    EXPECT_EQ(map.timestamp.size(), 14u);
    EXPECT_GT(map.item_count, 0u);
  }
  // Nothing of qbcobc's is left beside the objects but the maps.
  for (const auto& e : fs::directory_iterator(inst + "/obj")) {
    std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext == ".o" || ext == ".qbmap") << e.path();
  }
}

TEST_F(BuildsTest, RebuildingOneObjectLeavesTheOthersMapsAsTheyWere) {
  std::string d = temp_.path() + "/inst";
  write_project(d);
  ASSERT_EQ(run_in(d, {"make", "-s", "-j8", "COBC=" + qbcobc()}).status, 0);
  // The full text of each map by file name, so that the comparison after the rebuild is byte for
  // byte.
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(d + "/obj"))
    if (e.path().extension() == ".qbmap")
      before[e.path().filename()] = qb::test::read_whole_file(e.path());
  sleep(1);  // the stamp counts seconds
  std::string sub2 = qb::test::read_whole_file(d + "/src/SUB2.cob");
  // Writing the same bytes back changes only the file's modification time. That is enough for make
  // to compile SUB2 again and relink, and it leaves the other objects up to date.
  qb::test::write_whole_file(d + "/src/SUB2.cob", sub2);
  // LINK is qbcobc this time, so the link step too must leave the maps of the untouched objects
  // alone.
  RunResult again = run_in(d, {"make", "-s", "COBC=" + qbcobc(), "LINK=" + qbcobc()});
  ASSERT_EQ(again.status, 0) << again.err;
  for (const auto& [name, text] : before) {
    std::string now = qb::test::read_whole_file(d + "/obj/" + name);
    // The source did not change, so the stamp is what tells the new map from the old one.
    if (name == "m-SUB2.qbmap")
      EXPECT_NE(read_map(d + "/obj/" + name).timestamp, stamp_of(text)) << name;
    else
      EXPECT_EQ(now, text) << name;
  }
}

// Whether the object's programs name the object (this build's recorder keeps an entry per
// compilation then).
bool names_itself(const std::string& object) {
  std::string path = fs::absolute(object).lexically_normal().string();
  // The object is binary, but a std::string holds its zero bytes and find searches past them.
  return qb::test::read_whole_file(object).find(path) != std::string::npos;
}

TEST_F(BuildsTest, EveryLinkedObjectIsRecordedInAnEntryOfItsOwnThatItsMapDescribes) {
  for (std::string linker : {std::string("cobc"), qbcobc()}) {
    SCOPED_TRACE(linker);
    // A folder for each linker; in a shared one the second make would find everything built and
    // link nothing.
    std::string d = temp_.path() + "/" + fs::path(linker).filename().string();
    write_project(d);
    // The option travels inside COBC: the recipe expands $(COBC) unquoted, so the shell splits it
    // into command and option. Counts mode is needed for the exact call counts checked below.
    RunResult built = run_in(
        d, {"make", "-s", "-j8", "COBC=" + qbcobc() + " --qb-mode=counts", "LINK=" + linker});
    ASSERT_EQ(built.status, 0) << built.err;
    // Can be asked only after the build, as it looks into a finished object. One object stands for
    // all, since the same command compiled them.
    if (!names_itself(d + "/obj/m-SUB1.o"))
      GTEST_SKIP() << "this build's instrumented objects are recorded under their module";
    EXPECT_EQ(built.err, "") << "nothing to warn of";
    EXPECT_FALSE(qb::test::file_exists(d + "/bin/app.qbmap")) << "no map for the module itself";
    RunResult run = run_in(d, {"bin/app"}, recording(d));
    ASSERT_EQ(run.status, 0) << run.err;
    auto entries = read_entries(d + "/results.qbr");
    // Six SUBs and MAIN make seven entries, although they are linked into one program.
    EXPECT_EQ(entries.size(), SUBS.size() + 1);
    std::vector<std::string> units = {"MAIN"};
    units.insert(units.end(), SUBS.begin(), SUBS.end());
    for (const std::string& u : units) {
      auto map = read_map(d + "/obj/m-" + u + ".qbmap");
      auto entry = find_entry(entries, map.module);
      ASSERT_TRUE(entry.has_value()) << map.module;
      EXPECT_EQ(entry->timestamp, map.timestamp) << u;
      // Must hold before the counts are looked up: block numbers start at 1 and the counts at
      // index 0, so block 1 is found at index 0.
      ASSERT_EQ(entry->item_count, map.item_count) << u;
      // Each SUB is called twice, MAIN runs once.
      EXPECT_EQ(entry->counts.at(map.blocks.at(0).number - 1), u == "MAIN" ? 1u : 2u) << u;
    }
  }
}

}  // namespace
}  // namespace qb::qbcobc::e2e

// Program entries under qbcobc's entry path, where a program calls the recorder only on
// its first entry of a run and counts the others itself: the calls recorded for the same
// runs equal those of the same programs marked by hand with the copybooks (which call at
// every entry), for programs entered once to 70,000 times, CANCEL between entries, nested
// and recursive programs, two entry points, a run ended by the stop hook followed by a
// second one in the same process, stored-procedure runs, and modules an earlier qbcobc
// instrumented beside new ones. Counts-mode counters across their limits, and the runs
// without the recorder or without QUILBRANE, which must behave as plain programs do.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace qb::e2e {
namespace {

namespace fs = std::filesystem;

constexpr size_t HEADER_SIZE = 22;
constexpr size_t RECORD_SIZE = 315;

struct StoredEntry {
  std::string file_name;
  uint32_t items = 0;
  uint32_t calls = 0;
  std::vector<uint32_t> cells;
};

struct StoredFile {
  uint16_t runs = 0;
  std::map<std::string, StoredEntry> entries;  // by program name
  std::vector<StoredEntry> in_order;
};

uint32_t be(const std::vector<uint8_t>& d, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | d.at(at + i);
  return v;
}

StoredFile read_results(const std::string& path) {
  std::vector<uint8_t> d = read_bytes(path);
  StoredFile file;
  if (d.size() < HEADER_SIZE) return file;
  file.runs = static_cast<uint16_t>(be(d, 18, 2));
  uint32_t end = be(d, 14, 4);
  for (size_t at = HEADER_SIZE; at + RECORD_SIZE <= end && at + RECORD_SIZE <= d.size();) {
    uint32_t size = be(d, at + 4, 4);
    uint32_t items = be(d, at + 12, 4);
    StoredEntry e;
    e.items = items;
    e.file_name = std::string(reinterpret_cast<const char*>(&d[at + 50]), be(d, at + 30, 2));
    e.calls = d[at + 20] | d[at + 21] << 8 | d[at + 22] << 16 | uint32_t{d[at + 23]} << 24;
    for (uint32_t i = 0; i < items && (d[at + 25] & 3) != 1; ++i)
      e.cells.push_back(be(d, at + RECORD_SIZE + 3 * i, 3));
    uint32_t start = be(d, at + 26, 2), length = be(d, at + 28, 2);
    file.entries[std::string(reinterpret_cast<const char*>(&d[at + 50 + start - 1]), length)] = e;
    file.in_order.push_back(e);
    if (size < RECORD_SIZE) break;
    at += size;
  }
  return file;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class EntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cobol_available() || !QB_E2E_ENTRIES_BUILT) GTEST_SKIP() << NO_COBC;
  }
  // A copy of one build (qb, cb or plain) in the sandbox; returns its directory.
  std::string build(const std::string& name) {
    std::string dir = box.path(name);
    if (!fs::exists(dir)) fs::copy(std::string(QB_E2E_ENTRIES) + "/" + name, dir);
    return dir;
  }
  Launch launch(const std::string& dir, const std::string& script,
                const std::vector<std::string>& ini_lines) {
    Launch l;
    l.program = dir + "/endrive";
    l.arguments = words(script);
    l.cwd = dir;
    l.environment["COB_LIBRARY_PATH"] = dir;
    if (!ini_lines.empty())
      l.environment["QUILBRANE"] =
          box.write_ini(fs::path(dir).filename().string() + ".ini", ini_lines);
    return l;
  }
  Finished run_in(const std::string& build_name, const std::string& script,
                  const std::vector<std::string>& ini_lines) {
    return run(launch(build(build_name), script, ini_lines));
  }
  Sandbox box;
};

struct CallsCase {
  const char* name;
  const char* script;
  std::vector<std::string> ini;
  std::map<std::string, uint32_t> calls;  // per program, as recorded
  uint16_t runs;
};

const std::vector<std::string> ACCUMULATE = {"RESULT r.qbr ACCUMULATE", "ECHOLOG OFF"};

class CallsTable : public EntriesTest, public ::testing::WithParamInterface<CallsCase> {};

TEST_P(CallsTable, RecordedCallsEqualThoseOfTheHandMarkedPrograms) {
  const CallsCase& c = GetParam();
  for (const char* build_name : {"qb", "cb"}) {
    SCOPED_TRACE(build_name);
    Finished f = run_in(build_name, c.script, c.ini);
    ASSERT_EQ(f.exit_status, 0) << f.err;
    EXPECT_EQ(f.out_lines().back(), "done");
    StoredFile results = read_results(box.path(std::string(build_name) + "/r.qbr"));
    EXPECT_EQ(results.runs, c.runs);
    std::map<std::string, uint32_t> calls;
    for (const auto& [program, entry] : results.entries) calls[program] = entry.calls;
    EXPECT_EQ(calls, c.calls);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CallsTable,
    ::testing::Values(
        CallsCase{"Once", "s1", ACCUMULATE, {{"ENSUB.so", 1}}, 1},
        CallsCase{"Twice", "s2", ACCUMULATE, {{"ENSUB.so", 2}}, 1},
        CallsCase{"ByteFull", "s255", ACCUMULATE, {{"ENSUB.so", 255}}, 1},
        CallsCase{"ByteOver", "s256", ACCUMULATE, {{"ENSUB.so", 256}}, 1},
        CallsCase{"Seventy", "s70000", ACCUMULATE, {{"ENSUB.so", 70000}}, 1},
        CallsCase{"CancelBetween", "s3 c s2 c s1", ACCUMULATE, {{"ENSUB.so", 6}}, 1},
        CallsCase{"Nested", "n5 n2", ACCUMULATE, {{"ENNEST.so", 9}}, 1},
        CallsCase{"Recursive", "r6", ACCUMULATE, {{"ENREC.so", 6}}, 1},
        CallsCase{"TwoEntryPoints", "a3 b2 a1", ACCUMULATE, {{"ENENT.so", 6}}, 1},
        // The second run's entries of ENSUB, registered in the first, go to its record of
        // that run, which no registry holds any more; ENNEST is new in the second.
        CallsCase{"StopHookThenASecondRun",
                  "H s3 h s2 n2",
                  ACCUMULATE,
                  {{"ENSUB.so", 3}, {"ENNEST.so", 3}},
                  2},
        // The host's cancel of the last program ends each run; the next call starts one.
        CallsCase{"StoredProcedureRuns",
                  "s3 k s2 k",
                  {"RESULT r.qbr ACCUMULATE", "ECHOLOG OFF", "STOREDPROCEDURE ON"},
                  {{"ENSUB.so", 5}},
                  2},
        CallsCase{"EarlierBuildsBesideNewOnes",
                  "o3 s2 p4 c s1 o1",
                  ACCUMULATE,
                  {{"ENOLD.so", 4}, {"ENOLDC.so", 4}, {"ENSUB.so", 3}},
                  1}),
    [](const ::testing::TestParamInfo<CallsCase>& info) { return std::string(info.param.name); });

// The results of several runs in one results file add up as they do for the hand-marked
// programs, whichever mix of programs each run enters.
TEST_F(EntriesTest, CallsAccumulateOverRunsAsForHandMarkedPrograms) {
  for (const char* build_name : {"qb", "cb"}) {
    SCOPED_TRACE(build_name);
    for (const char* script : {"s4 n1", "r3 a2", "s1 a1 b1 o2"}) {
      ASSERT_EQ(run_in(build_name, script, ACCUMULATE).exit_status, 0);
    }
    StoredFile results = read_results(box.path(std::string(build_name) + "/r.qbr"));
    EXPECT_EQ(results.runs, 3);
    std::map<std::string, uint32_t> calls;
    for (const auto& [program, entry] : results.entries) calls[program] = entry.calls;
    EXPECT_EQ(
        calls,
        (std::map<std::string, uint32_t>{
            {"ENSUB.so", 5}, {"ENNEST.so", 2}, {"ENREC.so", 3}, {"ENENT.so", 4}, {"ENOLD.so", 2}}));
  }
}

// DEBUG shows every entry: the qbcobc build's lines are those of the hand-marked one.
TEST_F(EntriesTest, DebugLinesAreThoseOfTheHandMarkedPrograms) {
  std::map<std::string, std::vector<std::string>> labels;
  for (const char* build_name : {"qb", "cb"}) {
    Finished f = run_in(build_name, "s3 c s2 n2 a1 b1",
                        {"RESULT r.qbr", "DEBUG ON", "ECHOLOG ON", "TIMESTAMP OFF"});
    ASSERT_EQ(f.exit_status, 0) << f.err;
    for (const std::string& line : f.out_lines()) {
      for (const char* label : {"New program", "Reload program", "Old program"}) {
        if (line.rfind(label, 0) == 0)
          labels[build_name].push_back(line.substr(0, 20) + line.substr(line.rfind('/')));
      }
    }
  }
  EXPECT_EQ(labels["qb"], labels["cb"]);
  EXPECT_EQ(labels["qb"].size(), 10u);
}

struct CountsCase {
  const char* name;
  std::vector<uint32_t> loops;  // one run each, accumulated
  uint32_t expected;
};

class CountsTable : public EntriesTest, public ::testing::WithParamInterface<CountsCase> {};

// ENLOOP's third block is its loop body, run as often as the driver asks.
TEST_P(CountsTable, LoopBodyCountIsExactThenHeldAtTheLargestThreeByteCount) {
  const CountsCase& c = GetParam();
  for (uint32_t loops : c.loops) {
    Finished f = run_in("qb", "l" + std::to_string(loops), ACCUMULATE);
    ASSERT_EQ(f.exit_status, 0) << f.err;
  }
  StoredFile results = read_results(box.path("qb/r.qbr"));
  ASSERT_EQ(results.entries.count("ENLOOP.so"), 1u);
  const StoredEntry& loop = results.entries["ENLOOP.so"];
  uint32_t runs = static_cast<uint32_t>(c.loops.size());
  EXPECT_EQ(loop.cells, (std::vector<uint32_t>{runs, runs, c.expected}));
  EXPECT_EQ(loop.calls, runs);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CountsTable,
    ::testing::Values(CountsCase{"ByteFull", {255}, 255}, CountsCase{"ByteOver", {256}, 256},
                      CountsCase{"TwoBytesOver", {65536}, 65536},
                      CountsCase{"Largest", {16777215}, 16777215},
                      CountsCase{"OneOver", {16777216}, 16777215},
                      CountsCase{"Beyond", {20000000}, 16777215},
                      CountsCase{"AccumulatedToTheLargest", {16777000, 215}, 16777215},
                      CountsCase{"AccumulatedBeyond", {16777000, 300, 5}, 16777215},
                      CountsCase{"AccumulatedBelow", {70000, 186}, 70186}),
    [](const ::testing::TestParamInfo<CountsCase>& info) { return std::string(info.param.name); });

// Without the recorder loaded, with it loaded but QUILBRANE unset, and with neither, the
// qbcobc build shows what the plain build shows and leaves no file behind.
TEST_F(EntriesTest, WithoutTheRecorderOrItsVariableTheProgramsBehaveAsPlainOnes) {
  const std::string script = "s3 c s2 n5 r4 a3 b2 o3 p2 l300";
  Finished plain = run(launch(build("plain"), script, {}));
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  struct Variant {
    const char* name;
    bool preload;
    bool variable;
  };
  for (Variant v : {Variant{"no library", false, true}, Variant{"no variable", true, false},
                    Variant{"neither", false, false}}) {
    SCOPED_TRACE(v.name);
    std::string dir = build("qb");
    Launch l = launch(dir, script, v.variable ? ACCUMULATE : std::vector<std::string>{});
    l.preload = v.preload;
    Finished f = run(l);
    EXPECT_EQ(f.exit_status, plain.exit_status);
    EXPECT_EQ(f.out, plain.out);
    EXPECT_EQ(f.err, plain.err);
    EXPECT_FALSE(exists(dir + "/r.qbr"));
    EXPECT_FALSE(exists(dir + "/QUILBRANE.log"));
  }
}

// Sources compiled one by one into objects (two of them named util.cob, in two folders,
// compiled at the same time) and linked by cobc into one executable: one entry per
// object, named by the object's file, with its own blocks and calls, accumulated over
// runs, whether or not time stamps are part of the identity; and beside each object the
// map that a report joins to its entry.
TEST_F(EntriesTest, ObjectsLinkedIntoOneExecutableKeepAnEntryEach) {
#ifndef QB_E2E_QBCOBC
  GTEST_SKIP() << "qbcobc is not built";
#else
  std::string src = std::string(QB_E2E_SOURCE) + "/tests/e2e/cobol/programs/entries/linked";
  std::string dir = box.path("linked");
  fs::create_directories(dir + "/obj/a");
  fs::create_directories(dir + "/obj/b");
  std::string qbcobc = QB_E2E_QBCOBC;
  // The three compilations run at once, as under make -j.
  std::string script = "set -e; cd " + dir + "; " + qbcobc + " -c -o obj/a/util.o " + src +
                       "/a/util.cob & a=$!; " + qbcobc + " -c -o obj/b/util.o " + src +
                       "/b/util.cob & b=$!; " + qbcobc + " -c -x -o obj/main.o " + src +
                       "/MAINLK.cob & m=$!; wait $a; wait $b; wait $m; " +
                       "cobc -x -o app obj/main.o obj/a/util.o obj/b/util.o";
  Launch build_it;
  build_it.program = "/bin/sh";
  build_it.arguments = {"-c", script};
  build_it.cwd = dir;
  build_it.preload = false;
  Finished built = run(build_it);
  ASSERT_EQ(built.exit_status, 0) << built.err;

  for (const char* timestamp : {"ON", "OFF"}) {
    SCOPED_TRACE(timestamp);
    std::string results = std::string("r-") + timestamp + ".qbr";
    for (int run_number = 0; run_number < 2; ++run_number) {
      Launch app;
      app.program = dir + "/app";
      app.cwd = dir;
      app.environment["QUILBRANE"] =
          box.write_ini("linked.ini", {"RESULT " + results + " ACCUMULATE", "ECHOLOG OFF",
                                       std::string("TIMESTAMP ") + timestamp});
      Finished f = run(app);
      ASSERT_EQ(f.exit_status, 0) << f.err;
    }
    StoredFile stored = read_results(dir + "/" + results);
    std::map<std::string, std::pair<uint32_t, uint32_t>> by_file;  // calls, items
    for (const StoredEntry& e : stored.in_order) by_file[e.file_name] = {e.calls, e.items};
    const std::map<std::string, uint32_t> expected_calls = {
        {dir + "/obj/main.o", 2}, {dir + "/obj/a/util.o", 2}, {dir + "/obj/b/util.o", 6}};
    ASSERT_EQ(by_file.size(), 3u);
    for (const auto& [file, calls] : expected_calls) {
      ASSERT_EQ(by_file.count(file), 1u) << file;
      EXPECT_EQ(by_file[file].first, calls) << file;
      // The map beside the object describes as many blocks as its entry has.
      std::string map = read_text(file.substr(0, file.size() - 2) + ".qbmap");
      EXPECT_NE(map.find("\"item_count\": " + std::to_string(by_file[file].second)),
                std::string::npos)
          << file;
      EXPECT_NE(map.find("\"module\": \"" + fs::path(file).filename().string() + "\""),
                std::string::npos)
          << file;
    }
    EXPECT_NE(by_file[dir + "/obj/a/util.o"].second, by_file[dir + "/obj/b/util.o"].second);
  }
#endif
}

// Main programs whose instrumented text cobc once refused or ran otherwise: a CHAINING
// program (nothing may pass BY VALUE in it), one compiled with run-time checks, and one whose
// LOCAL-STORAGE item is named by a word that cobc takes for a keyword after an OCCURS
// clause. Each compiles in both modes, runs as the plain build
// does and records its entry.
struct MainCase {
  const char* name;
  const char* source;
  std::vector<std::string> options;
  std::vector<std::string> arguments;
  std::string program;  // its entry's name
};

class MainPrograms : public EntriesTest, public ::testing::WithParamInterface<MainCase> {};

TEST_P(MainPrograms, CompileRunAsPlainAndRecord) {
#ifndef QB_E2E_QBCOBC
  GTEST_SKIP() << "qbcobc is not built";
#else
  const MainCase& c = GetParam();
  std::string source = std::string(QB_E2E_SOURCE) + "/tests/e2e/cobol/programs/entries/" + c.source;
  auto build_and_run = [&](const std::string& compiler, const std::string& mode) {
    std::string dir = box.path(std::string(c.name) + "-" + mode);
    fs::create_directories(dir);
    Launch compile;  // through the shell, which finds cobc on the PATH
    compile.program = "/bin/sh";
    compile.arguments = {"-c", "exec \"$0\" \"$@\"", compiler};
    compile.arguments.insert(compile.arguments.end(), c.options.begin(), c.options.end());
    if (!mode.empty() && mode != "plain") compile.arguments.push_back("--qb-mode=" + mode);
    compile.arguments.insert(compile.arguments.end(), {"-x", "-o", dir + "/" + c.program, source});
    compile.cwd = dir;
    compile.preload = false;
    Finished compiled = run(compile);
    EXPECT_EQ(compiled.exit_status, 0) << compiled.err;
    Launch program;
    program.program = dir + "/" + c.program;
    program.arguments = c.arguments;
    program.cwd = dir;
    program.environment["QUILBRANE"] = box.write_ini(std::string(c.name) + ".ini", ACCUMULATE);
    Finished finished = run(program);
    return std::make_pair(finished, read_results(dir + "/r.qbr"));
  };
  auto [plain, nothing] = build_and_run("cobc", "plain");
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  for (const char* mode : {"hits", "counts"}) {
    SCOPED_TRACE(mode);
    auto [f, stored] = build_and_run(QB_E2E_QBCOBC, mode);
    EXPECT_EQ(f.exit_status, plain.exit_status);
    EXPECT_EQ(f.out, plain.out);
    ASSERT_EQ(stored.entries.count(c.program), 1u);
    EXPECT_EQ(stored.entries[c.program].calls, 1u);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Mains, MainPrograms,
    ::testing::Values(
        MainCase{"Chaining", "ENCHAIN.cob", {}, {"hello"}, "enchain"},
        // Run-time checks: a based item named before it is addressed is an error.
        MainCase{"RunTimeChecks", "ENCHAIN.cob", {"-debug"}, {"hi"}, "enchain"},
        MainCase{"KeywordAfterOccursAsAName", "ENUNBND.cob", {"-std=ibm-strict"}, {}, "enunbnd"}),
    [](const ::testing::TestParamInfo<MainCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::e2e

// The exactness oracle: each program of the table is compiled twice, through GnuCOBOL's
// own coverage route (C with #line directives, gcc --coverage, read with gcov) and through
// qbcobc (run with the library preloaded), and the line counts of the two are compared on
// every line both report. Where they may legitimately differ, the table below says so
// and why; any other difference is a fault of the instrumenter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "block_map.h"
#include "command.h"
#include "gcov_text.h"
#include "map_lines.h"
#include "program_view.h"
#include "results_input.h"

namespace qb::oracle {
namespace {

namespace fs = std::filesystem;

const std::string COBC = QB_ORACLE_COBC;
const std::string GCOV = QB_ORACLE_GCOV;
const std::string QBCOBC = QB_ORACLE_QBCOBC;
const std::string PROGRAMS = QB_ORACLE_PROGRAMS;

// The programs: each a main program (several PROGRAM-IDs in one file count as one
// module). Together they hold every construct the instrumenter places markers around.
const char* const PROGRAM_NAMES[] = {"OCFLOW", "OCTABLE", "OCFILE", "OCLINES", "OCMORE", "OCEDGE"};
// The programs in free format; the others are fixed.
const std::set<std::string> FREE_FORMAT = {"OCMORE"};

// The compiler arguments of a program, after the compiler's own options.
std::vector<std::string> source_arguments(const std::string& program) {
  std::vector<std::string> arguments = {"-x", "-I", PROGRAMS, "-o", program};
  if (FREE_FORMAT.contains(program)) arguments.push_back("-free");
  arguments.push_back(PROGRAMS + "/" + program + ".cob");
  return arguments;
}

// Lines where the two figures legitimately differ. gcov counts a line each time control
// enters code generated under it, which is not always a statement start.
struct ExpectedDifference {
  const char* program;
  const char* file;  // base name of the source
  uint32_t line;
  uint64_t gcov;
  uint64_t qbcobc;
  const char* reason;
};
const ExpectedDifference DIFFERENCES[] = {
    {"OCFLOW", "OCFLOW.cob", 37, 17, 5,
     "the period ends the sentence here: gcov also counts the sentence's end, which every "
     "one of the 12 passes reaches (NEXT SENTENCE jumps to it), on top of the 5 ADDs"},
    // gcov adds up the entries into the code of every statement on a line; the map's line
    // count is the largest of its statements' counts.
    {"OCLINES", "OCLINES.cob", 16, 12, 6,
     "IF with both arms on its line: gcov adds the IF's 6 to the THEN ADD's 2 and the ELSE "
     "ADD's 4"},
    {"OCLINES", "OCLINES.cob", 17, 7, 6,
     "IF and two MOVEs: gcov adds the IF's 6 and the first MOVE's 1; the second MOVE is "
     "inline code in the same basic block as the first (no call between), so not counted "
     "again"},
    {"OCLINES", "OCLINES.cob", 18, 18, 12,
     "PERFORM 2 TIMES with its body on its line: gcov adds the PERFORM's 6 to the body's 12"},
    {"OCLINES", "OCLINES.cob", 20, 7, 1,
     "EXIT PERFORM CYCLE: the compiler puts the loop's cycle point, which all 6 passes go "
     "through, under this line too; the statement itself runs once"},
    {"OCEDGE", "OCEDGE.cob", 38, 12, 2,
     "EXIT PARAGRAPH: the paragraph's end, which all 10 entries reach, is generated under "
     "this line too; the statement itself runs twice"},
    {"OCEDGE", "OCEDGE.cob", 60, 20, 10,
     "two sentences on one line: gcov adds the two ADDs' 10 each"},
    {"OCEDGE", "OCEDGE.cob", 90, 2, 1,
     "EXIT SECTION: the section's end, reached once, is generated under this line too"},
};

// Counts gcov must give whatever qbcobc does, worked out by hand from the programs: they
// check the oracle itself (the coverage route and the report reader).
struct KnownCount {
  const char* program;
  const char* file;
  uint32_t line;
  uint64_t count;
};
const KnownCount KNOWN_GCOV_COUNTS[] = {
    {"OCFLOW", "OCFLOW.cob", 18, 12},   // PERFORM CLASSIFY in the 12 passes
    {"OCFLOW", "OCFLOW.cob", 30, 3},    // I = 10, 11, 12
    {"OCFLOW", "OCFLOW.cob", 35, 1},    // NEXT SENTENCE when I = 1
    {"OCFLOW", "OCFLOW.cob", 46, 0},    // WHEN 0 ALSO ANY: FLAG is "Y" from I = 2 on
    {"OCFLOW", "OCFLOW.cob", 72, 1},    // EXIT PERFORM
    {"OCFLOW", "OCFLOW.cob", 74, 14},   // the 14 passes before it
    {"OCFLOW", "OCFLOW.cob", 83, 3},    // GO TO DEPENDING with SEL 1, 3, 4
    {"OCFLOW", "OCFLOW.cob", 91, 0},    // JUMP-TWO is never taken
    {"OCTABLE", "OCTABLE.cob", 42, 5},  // SEARCH finds 100, 200, 300, 500, 800
    {"OCTABLE", "OCTABLE.cob", 40, 3},  // and misses 400, 600, 700
    {"OCTABLE", "OCTABLE.cob", 54, 2},  // N * 15 needs three digits for N = 7, 8
    {"OCTABLE", "OCTABLE.cob", 56, 6},
    {"OCTABLE", "OCCOUNT.cpy", 6, 1},   // the copybook's DISPLAY under IF
    {"OCFILE", "OCFILE.cob", 34, 1},    // AT END once
    {"OCFILE", "OCFILE.cob", 36, 4},    // four records
    {"OCFILE", "OCFILE.cob", 48, 1},    // the call of the missing program fails once
    {"OCFILE", "OCFILE.cob", 50, 1},    // the DISPLAY's own NOT ON EXCEPTION, after it
    {"OCFILE", "OCFILE.cob", 61, 1},    // the nested program's first call
    {"OCLINES", "OCLINES.cob", 19, 6},  // one IF per pass
    {"OCLINES", "OCLINES.cob", 22, 5},  // every pass but the third
    {"OCMORE", "OCMORE.cob", 103, 2},   // the ENTRY, called twice
    {"OCMORE", "OCFREE.cpy", 3, 1},     // the copied ADD, on FOUND
    {"OCEDGE", "OCEDGE.cob", 24, 4},    // WITH TEST AFTER: N from 0 to 4
    {"OCEDGE", "OCEDGE.cob", 28, 6},    // VARYING 3 AFTER 2
    {"OCEDGE", "OCEDGE.cob", 45, 2},    // WHEN 4 and WHEN 5 share the arm
    {"OCEDGE", "OCEDGE.cob", 83, 0},    // the GO TO out of the range always jumps
};

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

std::string make_dir(const std::string& name) {
  std::string templ = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  return made ? std::string(made) : std::string();
}

struct Build {
  CommandResult compile;
  CommandResult run;
};

std::string describe(const CommandResult& r) {
  return "status " + std::to_string(r.exit_status) + "\nout:\n" + r.out + "\nerr:\n" + r.err;
}

// GnuCOBOL's coverage route in dir: the temporary files are kept there, so that gcov
// finds the C file, its notes and its data.
struct GcovBuild : Build {
  CommandResult report;
  LineCounts lines;
};
GcovBuild build_with_gcov(const std::string& program, const std::string& dir) {
  GcovBuild b;
  std::vector<std::string> command = {
      COBC, "-save-temps", "-fgen-c-line-directives", "-A", "--coverage", "-Q", "--coverage"};
  for (const std::string& a : source_arguments(program)) command.push_back(a);
  b.compile = run_command(command, dir);
  if (b.compile.exit_status != 0) return b;
  b.run = run_command({"./" + program}, dir, {{"COB_PRE_LOAD", ""}, {"QUILBRANE", ""}});
  b.report = run_command({GCOV, "-t", program + ".c"}, dir);
  if (b.report.exit_status != 0) return b;
  std::string error;
  auto sources = parse_gcov_text(b.report.out, &error);
  if (!sources) {
    b.report.exit_status = -1;
    b.report.err = "gcov report: " + error;
    return b;
  }
  for (auto& [path, lines] : merge_by_path(*sources)) {
    // The C file and its headers name themselves; only the COBOL sources matter.
    if (path.ends_with(".c") || path.ends_with(".h")) continue;
    fs::path full = fs::path(path).is_absolute() ? fs::path(path) : fs::path(dir) / path;
    b.lines[canonical(full.string())] = lines;
  }
  return b;
}

struct QbBuild : Build {
  std::optional<MapLines> lines;
  std::string error;
};
// mode: "counts" (the cells are execution counts) or "hits" (1 for a block that ran).
QbBuild build_with_qbcobc(const std::string& program, const std::string& dir,
                          const std::string& library, const std::string& mode = "counts") {
  QbBuild b;
  std::vector<std::string> command = {QBCOBC, "--qb-mode=" + mode};
  for (const std::string& a : source_arguments(program)) command.push_back(a);
  b.compile = run_command(command, dir);
  if (b.compile.exit_status != 0) return b;
  std::ofstream(dir + "/oracle.ini") << "[QUILBRANE]\nRESULT oracle.qbr ACCUMULATE\nECHOLOG OFF\n";
  b.run = run_command({"./" + program}, dir,
                      {{"COB_PRE_LOAD", library}, {"QUILBRANE", dir + "/oracle.ini"}});

  auto map = qb::qbmap::read_map_file(
      qb::qbmap::map_path_for_module(dir + "/" + program), &b.error);
  if (!map) return b;
  if (qb::qbmap::marker_mode_name(map->mode) != mode) {
    b.error = std::string("the map's mode is ") + qb::qbmap::marker_mode_name(map->mode);
    return b;
  }
  qbr::ResultsFile results;
  b.error = qbr::load_results(dir + "/oracle.qbr", &results);
  if (!b.error.empty()) return b;
  const qbr::EntryView* entry = nullptr;
  for (const auto& e : results.entries) {
    if (e.fields.program_name() == map->module && e.fields.timestamp == map->timestamp) {
      entry = &e;
    }
  }
  if (!entry) {
    b.error = "no results entry for " + map->module + " " + map->timestamp;
    return b;
  }
  std::vector<uint32_t> counts(entry->fields.item_count, 0);
  for (auto [item, count] : qbr::executed_counts(*entry)) counts.at(item - 1) = count;
  b.lines = map_lines(*map, counts, &b.error);
  if (b.lines) {
    // Paths as the compiler saw them may hold links: compare them as the files they name.
    MapLines canon;
    for (auto& [path, lines] : b.lines->statements) canon.statements[canonical(path)] = lines;
    for (auto& [path, lines] : b.lines->headers) canon.headers[canonical(path)] = lines;
    canon.statements_per_line = b.lines->statements_per_line;
    b.lines = canon;
  }
  return b;
}

const ExpectedDifference* expected_difference(const std::string& program, const std::string& path,
                                              uint32_t line) {
  for (const auto& d : DIFFERENCES) {
    if (program == d.program && base_name(path) == d.file && line == d.line) return &d;
  }
  return nullptr;
}

class Oracle : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (COBC.empty() || GCOV.empty()) GTEST_SKIP() << "cobc or gcov not found: oracle skipped";
    dir_ = make_dir(std::string("qb-oracle-") + GetParam());
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ + "/gcov");
    fs::create_directories(dir_ + "/qbcobc");
  }
  void TearDown() override {
    if (!dir_.empty() && !getenv("QB_ORACLE_KEEP")) fs::remove_all(dir_);
  }
  std::string dir_;
};

// The coverage route itself, against counts worked out by hand.
TEST_P(Oracle, GcovRouteGivesTheHandCountedFigures) {
  const std::string program = GetParam();
  GcovBuild g = build_with_gcov(program, dir_ + "/gcov");
  ASSERT_EQ(g.compile.exit_status, 0) << describe(g.compile);
  ASSERT_EQ(g.report.exit_status, 0) << describe(g.report);
  for (const auto& known : KNOWN_GCOV_COUNTS) {
    if (program != known.program) continue;
    const std::map<uint32_t, uint64_t>* lines = nullptr;
    for (const auto& [path, l] : g.lines) {
      if (base_name(path) == known.file) lines = &l;
    }
    ASSERT_NE(lines, nullptr) << known.file << " not in the gcov report";
    ASSERT_TRUE(lines->contains(known.line)) << known.file << ":" << known.line;
    EXPECT_EQ(lines->at(known.line), known.count) << known.file << ":" << known.line;
  }
}

TEST_P(Oracle, QbcobcCountsEqualGcovOnEveryLineBothReport) {
  if (QBCOBC.empty()) GTEST_SKIP() << "qbcobc is not built yet: oracle comparison skipped";
  const std::string program = GetParam();
  GcovBuild g = build_with_gcov(program, dir_ + "/gcov");
  ASSERT_EQ(g.compile.exit_status, 0) << describe(g.compile);
  ASSERT_EQ(g.report.exit_status, 0) << describe(g.report);
  QbBuild q = build_with_qbcobc(program, dir_ + "/qbcobc", QB_ORACLE_LIBRARY);
  ASSERT_EQ(q.compile.exit_status, 0) << describe(q.compile);
  ASSERT_TRUE(q.lines) << q.error;
  // The two builds behave alike.
  EXPECT_EQ(q.run.exit_status, g.run.exit_status);
  EXPECT_EQ(q.run.out, g.run.out);

  uint32_t compared = 0, equal = 0, differing = 0, headers = 0;
  std::set<const ExpectedDifference*> seen;
  auto compare = [&](const std::string& path, uint32_t line, uint64_t gcov, uint64_t qb,
                     const char* what) {
    ++compared;
    const ExpectedDifference* d = expected_difference(program, path, line);
    if (d) {
      seen.insert(d);
      ++differing;
      EXPECT_EQ(gcov, d->gcov) << base_name(path) << ":" << line << " (" << d->reason << ")";
      EXPECT_EQ(qb, d->qbcobc) << base_name(path) << ":" << line << " (" << d->reason << ")";
      return;
    }
    if (gcov == qb) {
      ++equal;
    } else {
      ADD_FAILURE() << base_name(path) << ":" << line << " " << what << ": gcov " << gcov
                    << ", qbcobc " << qb;
    }
  };
  for (const auto& [path, lines] : q.lines->statements) {
    auto gfile = g.lines.find(path);
    ASSERT_NE(gfile, g.lines.end()) << path << " has statements in the map but not in gcov";
    for (auto [line, count] : lines) {
      auto gline = gfile->second.find(line);
      if (gline == gfile->second.end()) {
        ADD_FAILURE() << base_name(path) << ":" << line
                      << ": the map starts a statement on a line gcov counts no code on";
        continue;
      }
      compare(path, line, gline->second, count, "statement line");
    }
  }
  for (const auto& [path, lines] : q.lines->headers) {
    auto gfile = g.lines.find(path);
    if (gfile == g.lines.end()) continue;
    for (auto [line, count] : lines) {
      auto gline = gfile->second.find(line);
      // A header line that also starts a statement was compared above.
      if (gline == gfile->second.end() || q.lines->statements[path].contains(line)) continue;
      ++headers;
      compare(path, line, gline->second, count, "paragraph header");
    }
  }
  for (const auto& d : DIFFERENCES) {
    if (program == d.program) {
      EXPECT_TRUE(seen.contains(&d)) << d.file << ":" << d.line << " no longer compared";
    }
  }
  // Lines only gcov counts (WHEN conditions, a loop's end, the PROCEDURE DIVISION header,
  // a paragraph qbcobc leaves without a block): listed, not compared.
  std::string gcov_only;
  for (const auto& [path, lines] : g.lines) {
    for (auto [line, count] : lines) {
      if (q.lines->statements[path].contains(line) || q.lines->headers[path].contains(line))
        continue;
      gcov_only += " " + base_name(path) + ":" + std::to_string(line) + "=" + std::to_string(count);
    }
  }
  std::cout << program << ": " << compared << " lines compared (" << headers
            << " paragraph headers), " << equal << " equal, " << differing
            << " differing as expected; only gcov counts" << gcov_only << "\n";
}

// Hits mode marks a block that ran with 1, whatever its count: every line's figure is
// 1 where the counts build's is not zero, and 0 where it is.
TEST_P(Oracle, HitsModeMarksTheLinesCountsModeSawRun) {
  if (QBCOBC.empty()) GTEST_SKIP() << "qbcobc is not built yet: oracle comparison skipped";
  const std::string program = GetParam();
  QbBuild counts = build_with_qbcobc(program, dir_ + "/qbcobc", QB_ORACLE_LIBRARY, "counts");
  ASSERT_EQ(counts.compile.exit_status, 0) << describe(counts.compile);
  ASSERT_TRUE(counts.lines) << counts.error;
  fs::create_directories(dir_ + "/hits");
  QbBuild hits = build_with_qbcobc(program, dir_ + "/hits", QB_ORACLE_LIBRARY, "hits");
  ASSERT_EQ(hits.compile.exit_status, 0) << describe(hits.compile);
  ASSERT_TRUE(hits.lines) << hits.error;
  EXPECT_EQ(hits.run.out, counts.run.out);
  EXPECT_EQ(hits.run.exit_status, counts.run.exit_status);
  for (const LineCounts* kind : {&counts.lines->statements, &counts.lines->headers}) {
    const LineCounts& other =
        kind == &counts.lines->statements ? hits.lines->statements : hits.lines->headers;
    ASSERT_EQ(other.size(), kind->size());
    for (const auto& [path, lines] : *kind) {
      ASSERT_TRUE(other.contains(path)) << path;
      for (auto [line, count] : lines) {
        ASSERT_TRUE(other.at(path).contains(line)) << base_name(path) << ":" << line;
        EXPECT_EQ(other.at(path).at(line), count > 0 ? 1u : 0u)
            << base_name(path) << ":" << line << " ran " << count << " times";
      }
    }
  }
}

// Small sources cobc compiles that qbcobc must compile too, behaving the same when run
// with the library loaded: the constructs the oracle's programs first found refused.
struct DropInCase {
  const char* name;
  const char* procedure;  // the PROCEDURE DIVISION of a program with fields K and N
};
const DropInCase DROP_IN_CASES[] = {
    {"a paragraph performed from an inline PERFORM's body",
     "       MAIN-LINE.\n"
     "           PERFORM VARYING K FROM 1 BY 1 UNTIL K > 3\n"
     "               PERFORM SHOW-K\n"
     "           END-PERFORM\n"
     "           STOP RUN.\n"
     "       SHOW-K.\n"
     "           DISPLAY K.\n"},
    {"EXIT PERFORM inside an inline PERFORM",
     "       MAIN-LINE.\n"
     "           PERFORM UNTIL K > 5\n"
     "               ADD 1 TO K\n"
     "               IF K = 3\n"
     "                   EXIT PERFORM\n"
     "               END-IF\n"
     "               DISPLAY K\n"
     "           END-PERFORM\n"
     "           STOP RUN.\n"},
    {"EXIT PERFORM CYCLE inside an inline PERFORM",
     "       MAIN-LINE.\n"
     "           PERFORM 4 TIMES\n"
     "               ADD 1 TO K\n"
     "               IF K = 2\n"
     "                   EXIT PERFORM CYCLE\n"
     "               END-IF\n"
     "               ADD 1 TO N\n"
     "           END-PERFORM\n"
     "           DISPLAY K \" \" N\n"
     "           STOP RUN.\n"},
};

TEST(QbcobcDropIn, CompilesWhatCobcCompilesAndBehavesTheSame) {
  if (COBC.empty()) GTEST_SKIP() << "cobc not found";
  if (QBCOBC.empty()) GTEST_SKIP() << "qbcobc is not built yet";
  std::string dir = make_dir("qb-oracle-dropin");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/quiet.ini") << "[QUILBRANE]\nRESULT dropin.qbr ACCUMULATE\nECHOLOG OFF\n";
  for (const DropInCase& c : DROP_IN_CASES) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir + "/DROPIN.cob") << "       IDENTIFICATION DIVISION.\n"
                                          "       PROGRAM-ID. DROPIN.\n"
                                          "       DATA DIVISION.\n"
                                          "       WORKING-STORAGE SECTION.\n"
                                          "       01 K PIC 99 VALUE 0.\n"
                                          "       01 N PIC 99 VALUE 0.\n"
                                          "       PROCEDURE DIVISION.\n"
                                       << c.procedure;
    CommandResult plain = run_command({COBC, "-x", "-o", "plain", "DROPIN.cob"}, dir);
    ASSERT_EQ(plain.exit_status, 0) << describe(plain);
    CommandResult instrumented =
        run_command({QBCOBC, "-x", "-o", "instrumented", "DROPIN.cob"}, dir);
    EXPECT_EQ(instrumented.exit_status, 0) << describe(instrumented);
    if (instrumented.exit_status != 0) continue;
    CommandResult expected = run_command({"./plain"}, dir, {{"COB_PRE_LOAD", ""}});
    CommandResult got =
        run_command({"./instrumented"}, dir,
                    {{"COB_PRE_LOAD", QB_ORACLE_LIBRARY}, {"QUILBRANE", dir + "/quiet.ini"}});
    EXPECT_EQ(got.exit_status, expected.exit_status);
    EXPECT_EQ(got.out, expected.out);
  }
  if (!getenv("QB_ORACLE_KEEP")) fs::remove_all(dir);
}

// File names are bytes: a source in a folder whose name is not UTF-8 (here Latin-1 "e
// acute") is compiled as cobc compiles it, and its map can be read back.
TEST(QbcobcDropIn, ASourceInAFolderWhoseNameIsNotUtf8) {
  if (COBC.empty()) GTEST_SKIP() << "cobc not found";
  if (QBCOBC.empty()) GTEST_SKIP() << "qbcobc is not built yet";
  std::string top = make_dir("qb-oracle-latin1");
  ASSERT_FALSE(top.empty());
  std::string dir = top + "/caf\xe9";
  fs::create_directories(dir);
  std::ofstream(dir + "/LATIN.cob") << "       IDENTIFICATION DIVISION.\n"
                                       "       PROGRAM-ID. LATIN.\n"
                                       "       PROCEDURE DIVISION.\n"
                                       "           DISPLAY \"HELLO\"\n"
                                       "           STOP RUN.\n";
  CommandResult compiled = run_command({QBCOBC, "-x", "-o", "latin", "LATIN.cob"}, dir);
  EXPECT_EQ(compiled.exit_status, 0) << describe(compiled);
  std::string error;
  auto map = qb::qbmap::read_map_file(dir + "/latin.qbmap", &error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->item_count, map->blocks.size());
  EXPECT_FALSE(fs::exists(dir + "/latin.qbmap.tmp"));
  if (!getenv("QB_ORACLE_KEEP")) fs::remove_all(top);
}

INSTANTIATE_TEST_SUITE_P(Programs, Oracle, ::testing::ValuesIn(PROGRAM_NAMES),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qb::oracle

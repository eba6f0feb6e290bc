// Support for the report tests (see report_support.h).
#include "report_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace qb::qbr::testing {

namespace fs = std::filesystem;
using qb::qbmap::BlockKind;
using qb::qbmap::BlockMap;
using qb::qbmap::MarkerMode;

namespace {

const char* const kPaySource[] = {
    "       IDENTIFICATION DIVISION.",          // 1
    "       PROGRAM-ID. PAY.",                  // 2
    "       DATA DIVISION.",                    // 3
    "       WORKING-STORAGE SECTION.",          // 4
    "       01 WS-AMOUNT PIC 9(5).",            // 5
    "       PROCEDURE DIVISION.",               // 6
    "       MAIN-PARA.",                        // 7
    "           MOVE 10 TO WS-AMOUNT",          // 8
    "           IF WS-AMOUNT > 5",              // 9
    "               DISPLAY \"BIG\"",           // 10
    "           ELSE",                          // 11
    "               DISPLAY \"SMALL\"",         // 12
    "           END-IF",                        // 13
    "           PERFORM CHECK-PARA",            // 14
    "           COPY PAYREC.",                  // 15
    "           CALL \"PAYSUB\"",               // 16
    "           GOBACK.",                       // 17
    "       CHECK-PARA.",                       // 18
    "           EVALUATE WS-AMOUNT",            // 19
    "             WHEN 10 DISPLAY \"TEN\"",     // 20
    "             WHEN 20 DISPLAY \"20 < X\"",  // 21
    "           END-EVALUATE.",                 // 22
    "       UNUSED-PARA.",                      // 23
    "           DISPLAY \"NEVER\".",            // 24
    "       END PROGRAM PAY.",                  // 25
    "       IDENTIFICATION DIVISION.",          // 26
    "       PROGRAM-ID. PAYSUB.",               // 27
    "       PROCEDURE DIVISION.",               // 28
    "       SUB-MAIN.",                         // 29
    "           DISPLAY \"SUB & CO\"",          // 30
    "           GOBACK.",                       // 31
    "       END PROGRAM PAYSUB.",               // 32
};

const char* const kPayRecSource[] = {
    "      * Shared amount handling",  // 1
    "           ADD 1 TO WS-AMOUNT",   // 2
    "           DISPLAY WS-AMOUNT",    // 3
};

const char* const kCalcSource[] = {
    "       IDENTIFICATION DIVISION.",  // 1
    "       PROGRAM-ID. CALC.",         // 2
    "       PROCEDURE DIVISION.",       // 3
    "       CALC-MAIN.",                // 4
    "           IF RETURN-CODE = 0",    // 5
    "               DISPLAY \"OK\"",    // 6
    "           END-IF",                // 7
    "           GOBACK.",               // 8
};

// N is deduced from the array, so a source can grow without a length to keep in step. Every line
// gets a newline, the last one too.
template <size_t N>
std::string text_of(const char* const (&lines)[N]) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}

}  // namespace

BlockMap ReportTest::pay_map() const {
  BlockMap map;
  map.module = "PAY.so";
  map.timestamp = PAY_TIMESTAMP;
  map.mode = MarkerMode::COUNTS;
  map.item_count = 10;
  map.sources = {path("src/PAY.cob"), path("src/PAYREC.cpy")};
  map.programs = {{"PAY", "", 0, 2}, {"PAYSUB", "", 0, 27}};
  map.blocks = {
      {1, "PAY", "", "MAIN-PARA", BlockKind::PARAGRAPH, 0, 7, 9, {{0, 8}, {0, 9}}},
      {2, "PAY", "", "MAIN-PARA", BlockKind::THEN, 0, 10, 10, {{0, 10}}},
      {3, "PAY", "", "MAIN-PARA", BlockKind::ELSE, 0, 11, 12, {{0, 12}}},
      {4,
       "PAY",
       "",
       "MAIN-PARA",
       BlockKind::CONTINUATION,
       0,
       13,
       17,
       {{0, 14}, {1, 2}, {1, 3}, {0, 16}, {0, 17}}},
      {5, "PAY", "", "CHECK-PARA", BlockKind::PARAGRAPH, 0, 18, 19, {{0, 19}}},
      {6, "PAY", "", "CHECK-PARA", BlockKind::WHEN, 0, 20, 20, {{0, 20}}},
      {7, "PAY", "", "CHECK-PARA", BlockKind::WHEN, 0, 21, 21, {{0, 21}}},
      {8, "PAY", "", "CHECK-PARA", BlockKind::IMPLICIT_OTHER, 0, 22, 22, {}},
      {9, "PAY", "", "UNUSED-PARA", BlockKind::PARAGRAPH, 0, 23, 24, {{0, 24}}},
      {10, "PAYSUB", "", "SUB-MAIN", BlockKind::PARAGRAPH, 0, 29, 31, {{0, 30}, {0, 31}}},
  };
  // The last number is the item whose count tells how often the paragraph was entered. Item 9 is
  // never hit, so UNUSED-PARA stays at zero.
  map.paragraphs = {{"PAY", "", "MAIN-PARA", 0, 7, 17, 1},
                    {"PAY", "", "CHECK-PARA", 0, 18, 22, 5},
                    {"PAY", "", "UNUSED-PARA", 0, 23, 24, 9},
                    {"PAYSUB", "", "SUB-MAIN", 0, 29, 31, 10}};
  // Each arm names the block that counts it, with the same kind as in map.blocks. Block 8 has no
  // statements but still needs its item: it is the arm for an EVALUATE that matches no WHEN.
  map.branches = {
      {"IF", "PAY", 0, 9, {{2, BlockKind::THEN}, {3, BlockKind::ELSE}}},
      {"EVALUATE",
       "PAY",
       0,
       19,
       {{6, BlockKind::WHEN}, {7, BlockKind::WHEN}, {8, BlockKind::IMPLICIT_OTHER}}},
  };
  return map;
}

// This module uses hits mode where PAY uses counts. No run here ever names it, so its lines, arms
// and paragraph can only add to the totals, never to the covered figures.
BlockMap ReportTest::calc_map() const {
  BlockMap map;
  map.module = "CALC.so";
  map.timestamp = CALC_TIMESTAMP;
  map.mode = MarkerMode::HITS;
  map.item_count = 3;
  map.sources = {path("src/CALC.cob")};
  map.programs = {{"CALC", "", 0, 2}};
  map.blocks = {
      {1, "CALC", "", "CALC-MAIN", BlockKind::PARAGRAPH, 0, 4, 5, {{0, 5}, {0, 8}}},
      {2, "CALC", "", "CALC-MAIN", BlockKind::THEN, 0, 6, 6, {{0, 6}}},
      {3, "CALC", "", "CALC-MAIN", BlockKind::IMPLICIT_ELSE, 0, 7, 7, {}},
  };
  map.paragraphs = {{"CALC", "", "CALC-MAIN", 0, 4, 8, 1}};
  map.branches = {{"IF", "CALC", 0, 5, {{2, BlockKind::THEN}, {3, BlockKind::IMPLICIT_ELSE}}}};
  return map;
}

// The run number must be 1 or 2, since it picks the hits and also the clock: run 1 is at 10:30,
// run 2 at 11:30. Accumulated, items 1, 4, 5, 6 and 10 reach 3, item 2 reaches 2 and item 3
// reaches 1.
void ReportTest::run_pay(const std::string& results, const std::string& module_file, int run) {
  // Run 1 takes the THEN arm and the first WHEN; run 2 both IF arms and the first WHEN.
  const std::vector<std::pair<uint32_t, uint32_t>> hits[] = {
      {{1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}, {10, 2}},
      {{1, 2}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {10, 1}},
  };
  set_time(9 + run, 30);
  configure({"RESULT " + results + " ACCUMULATE"});
  // The 10 items and the timestamp repeat those of pay_map and have to change together with it.
  run_programs({{module_file, collector::MODE_COUNTS, 10, hits[run - 1], 1, PAY_TIMESTAMP}});
}

void ReportTest::make_application() {
  fs::create_directories(path("src"));
  fs::create_directories(path("bin"));
  fs::create_directories(path("maps"));
  write_file("src/PAY.cob", text_of(kPaySource));
  write_file("src/PAYREC.cpy", text_of(kPayRecSource));
  write_file("src/CALC.cob", text_of(kCalcSource));
  std::string error;
  // A failed ASSERT returns from this function only, so no runs are recorded, but the calling
  // SetUp carries on.
  ASSERT_TRUE(qb::qbmap::write_map_file(path("bin/PAY.qbmap"), pay_map(), &error)) << error;
  ASSERT_TRUE(qb::qbmap::write_map_file(path("maps/CALC.qbmap"), calc_map(), &error)) << error;
  // The runs go in clock order, so the last run is the one at 11:30 that the Cobertura time stamp
  // test expects.
  run_pay("results.qbr", path("bin/PAY.so"), 1);
  run_pay("results.qbr", path("bin/PAY.so"), 2);
}

std::string ReportTest::normalised(const std::string& text) const {
  std::string out = text;
  auto replace_all = [&](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contained the searched
    // text could not loop forever.
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  };
  replace_all(dir(), "@DIR@");
  // Only a version straight after "qbr " is replaced; the same digits elsewhere in a report stay
  // as they are.
  replace_all("qbr " QBR_VERSION, "qbr @VERSION@");
  return out;
}

void ReportTest::expect_golden(const std::string& name, const std::string& text) const {
  const std::string golden = std::string(QBR_GOLDEN_DIR) + "/" + name;
  const std::string actual = normalised(text);
  // Any value of the variable, even an empty one, rewrites the golden file and skips the
  // comparison.
  if (std::getenv("QBR_UPDATE_GOLDEN")) {
    test::write_whole_file(golden, actual);
    return;
  }
  ASSERT_TRUE(test::file_exists(golden)) << golden << " is missing (set QBR_UPDATE_GOLDEN=1)";
  EXPECT_EQ(actual, test::read_whole_file(golden)) << "differs from " << golden;
}

std::string find_tool(const std::string& name) {
  // A name with a slash is not looked up on PATH; it comes back unchanged if it can be executed.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::string candidate = d + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The argv needs at least the program name. Output goes to a file rather than a pipe, so a
// talkative tool cannot block on a full pipe while the parent waits for it to end.
ProcessOutcome run_process(const std::vector<std::string>& argv, int timeout_seconds) {
  ProcessOutcome outcome;
  test::TempDir scratch;
  const std::string log = scratch.file("output");
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::freopen(log.c_str(), "w", stdout);
    // The child leaves through _exit, so it neither runs the test process's exit handlers nor
    // removes the scratch directory it shares with the parent. Status 126 means the redirection
    // failed, 127 that the program could not be started.
    if (!f || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    alarm(static_cast<unsigned>(timeout_seconds));  // kept across exec: a stalled tool ends
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Death by signal is reported as 128 plus the signal number, as shells do: a tool stopped by the
  // alarm (SIGALRM, 14 on Linux) gives 142.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.output = test::read_whole_file(log);
  return outcome;
}

}  // namespace qb::qbr::testing

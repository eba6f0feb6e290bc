// Several runs in one host process, all accumulating into one results file: each run but
// the last ends while the process goes on (qbrt_end_run_unit), the last at process exit.
// The recorder's state first built during an earlier end of run must still be alive when
// the exit procedures run, after the process's own clean-up has begun.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace qb::e2e_host {
namespace {

namespace fs = std::filesystem;

// The results file as the recorder writes it: a header, then one entry per program (a
// 315-byte record and the program's 3-byte big-endian cells).
constexpr size_t HEADER_END_OFFSET = 14;  // 4-byte big-endian
constexpr size_t HEADER_RUN_COUNT = 18;   // 2-byte big-endian
constexpr size_t HEADER_SIZE = 22;
constexpr size_t ENTRY_ITEMS_EXECUTED = 16;  // 4-byte big-endian
constexpr size_t ENTRY_CALL_COUNT = 20;      // 4-byte little-endian
constexpr size_t ENTRY_RECORD_SIZE = 315;
constexpr size_t CELL_SIZE = 3;
constexpr uint32_t ITEMS = 12;

struct Outcome {
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the host in dir with QUILBRANE naming the ini file.
Outcome run_host(const std::vector<std::string>& commands, const std::string& dir,
                 const std::string& ini) {
  test::TempDir scratch;
  const std::string out_path = scratch.file("out");
  const std::string err_path = scratch.file("err");
  std::vector<std::string> argv = {QB_HOST};
  argv.insert(argv.end(), commands.begin(), commands.end());
  const std::string variable = "QUILBRANE=" + ini;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!std::freopen(out_path.c_str(), "w", stdout) ||
        !std::freopen(err_path.c_str(), "w", stderr)) {
      _exit(126);
    }
    putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    alarm(60);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  Outcome o;
  o.exited = WIFEXITED(status);
  o.status = o.exited ? WEXITSTATUS(status) : -1;
  o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  o.out = test::read_whole_file(out_path);
  o.err = test::read_whole_file(err_path);
  return o;
}

uint32_t big_endian(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint32_t little_endian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Case {
  const char* name;
  std::vector<std::string> first;  // host commands before the first run
  uint32_t runs;
};

// Every run enters the program once and runs block r (the run's number) r times, so the
// stored cells tell which runs were added.
std::vector<std::string> commands_of(const Case& c, const std::string& module) {
  std::vector<std::string> commands = {"lib", QB_LIBRARY};
  commands.insert(commands.end(), c.first.begin(), c.first.end());
  for (uint32_t run = 1; run <= c.runs; ++run) {
    if (run > 1) commands.push_back("endrun");
    for (const std::string& word :
         {std::string("prog"), std::string("0"), module, std::string("2"), std::to_string(ITEMS),
          std::string("enter"), std::string("0"), std::string("hit"), std::string("0"),
          std::to_string(run), std::to_string(run)}) {
      commands.push_back(word);
    }
  }
  return commands;
}

// Names the case in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RunUnitEnd : public ::testing::TestWithParam<Case> {};

TEST_P(RunUnitEnd, EveryRunReachesTheResultsFile) {
  const Case& c = GetParam();
  test::TempDir dir;
  const std::string module = dir.file("PROGA.so");
  fs::copy_file(QB_PROGRAM_MODULE, module);
  const std::string ini = dir.file("qb.ini");
  test::write_whole_file(ini, "[QUILBRANE]\nRESULT results.qbr ACCUMULATE\nLOGNAME results.log\n");

  Outcome o = run_host(commands_of(c, module), dir.path(), ini);
  ASSERT_TRUE(o.exited) << "signal " << o.signal << "\n" << o.out << o.err;
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.err, "");
  // No live journal left behind: every end of run finished its writes (an accumulating
  // results file keeps its journal's file as a spare for the next run).
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"PROGA.so", "qb.ini", "results.log", "results.qbr",
                                      "results.qbr-journal-spare"}));

  const std::string results = test::read_whole_file(dir.file("results.qbr"));
  ASSERT_EQ(results.size(), HEADER_SIZE + ENTRY_RECORD_SIZE + CELL_SIZE * ITEMS);
  EXPECT_EQ(big_endian(results, HEADER_END_OFFSET, 4), results.size());
  EXPECT_EQ(big_endian(results, HEADER_RUN_COUNT, 2), c.runs);
  EXPECT_EQ(little_endian32(results, HEADER_SIZE + ENTRY_CALL_COUNT), c.runs);
  EXPECT_EQ(big_endian(results, HEADER_SIZE + ENTRY_ITEMS_EXECUTED, 4), c.runs);
  const size_t cells = HEADER_SIZE + ENTRY_RECORD_SIZE;
  for (uint32_t item = 1; item <= ITEMS; ++item) {
    EXPECT_EQ(big_endian(results, cells + CELL_SIZE * (item - 1), CELL_SIZE),
              item <= c.runs ? item : 0)
        << "item " << item;
  }
  // Each end of run wrote its summary to the log, the last one at process exit too.
  const std::string log = test::read_whole_file(dir.file("results.log"));
  for (uint32_t run = 1; run <= c.runs; ++run) {
    char heading[16];
    std::snprintf(heading, sizeof heading, "Run: %3u", run);
    EXPECT_EQ(occurrences(log, heading), 1u) << heading << " in\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EarlierEndsThenProcessExit, RunUnitEnd,
    ::testing::Values(Case{"one_run", {}, 1}, Case{"two_runs", {}, 2}, Case{"three_runs", {}, 3},
                      // Capability 8: the collector ends each run through the stop hook.
                      Case{"stop_hook_two_runs", {"caps", "8"}, 2},
                      Case{"stop_hook_three_runs", {"caps", "8"}, 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::e2e_host

// The command line: help on every sub-command, version, usage errors, and the exit
// statuses of the built tool as a real process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "qbr_support.h"

namespace qb::qbr::testing {
namespace {

// Runs the tool in two ways: through the fixture's qbr(), which hands back status, output and
// error text for close checks, and through run_binary(), which starts the built program and yields
// only its exit status. Usage errors must leave standard output empty and create no result file.
// The process test first makes a small results file through the fixture, then reads it by its
// relative name.
class CliTest : public QbrTest {};

TEST_F(CliTest, HelpOnEverySubCommand) {
  for (const char* command : {"summary", "show", "merge", "export", "prune", "doctor", "trace"}) {
    QbrOutcome o = qbr({command, "--help"});
    EXPECT_EQ(o.status, 0) << command;
    EXPECT_NE(o.out.find(std::string("Usage: qbr ") + command), std::string::npos)
        << command << ": " << o.out;
    EXPECT_EQ(o.err, "") << command;
  }
  QbrOutcome top = qbr({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const char* command : {"summary", "show", "merge", "export", "prune", "doctor", "trace"}) {
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
  }
}

TEST_F(CliTest, Version) {
  QbrOutcome o = qbr({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("qbr ", 0), 0u) << o.out;
}

TEST_F(CliTest, UsageErrorsGiveStatus1AndAHint) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"nosuch"},
      {"summary"},
      {"summary", "--sort", "size", "a.qbr"},
      {"show"},
      {"merge", "a.qbr"},
      {"merge", "-o", "out.qbr"},
      {"export", "--format", "xml", "a.qbr"},
      {"trace", "a", "b"},
  };
  for (const auto& args : bad) {
    QbrOutcome o = qbr(args);
    // An empty command line has no args[0] to show.
    std::string shown = args.empty() ? "(nothing)" : args[0];
    EXPECT_EQ(o.status, 1) << shown;
    EXPECT_NE(o.err.find("--help"), std::string::npos) << shown << ": " << o.err;
    EXPECT_EQ(o.out, "") << shown;
  }
  EXPECT_FALSE(file_exists("out.qbr"));
}

// The installed form: the tool's own process and its exit status.
int run_binary(const std::string& arguments) {
  std::string command = std::string(QBR_BINARY) + " " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code. A process that did not exit normally gives
  // -1, which no expectation matches.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliTest, ExitStatusesOfTheProcess) {
  configure({"RESULT one.qbr"});
  // Item 1 of 2 is hit, so coverage is 50%. A limit of 50 is met and gives 0, 50.01 is missed and
  // gives 2; errors give 1.
  run_programs({{"/app/bin/PROGA.so", collector::MODE_COUNTS, 2, {{1, 1}}}});
  EXPECT_EQ(run_binary("summary one.qbr"), 0);
  EXPECT_EQ(run_binary("summary --fail-under 50 one.qbr"), 0);
  EXPECT_EQ(run_binary("summary --fail-under 50.01 one.qbr"), 2);
  EXPECT_EQ(run_binary("summary absent.qbr"), 1);
  EXPECT_EQ(run_binary("summary"), 1);
  EXPECT_EQ(run_binary("--version"), 0);
}

}  // namespace
}  // namespace qb::qbr::testing

// How the environment decides what a run does: the variable QUILBRANE unset or naming a
// missing file, and a control block of another version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e_fixture.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using EnvironmentTest = CobolTest;

const std::vector<std::string> OPERATIONS_SHOWN = {"op a1", "op b2", "op t1", "op c0", "op a3"};

TEST_F(EnvironmentTest, VariableUnsetRunsAsWithoutTheLibraryAndWritesNothing) {
  std::vector<std::string> before = list_dir(box().dir());
  Launch with_library = driver(box(), "a1b2t1c0a3", std::nullopt);
  Launch without_library = with_library;
  without_library.preload = false;

  Finished recorded = run(with_library);
  Finished plain = run(without_library);
  EXPECT_EQ(plain.exit_status, 3);
  EXPECT_EQ(plain.out_lines(), OPERATIONS_SHOWN);
  EXPECT_EQ(recorded.exit_status, plain.exit_status);
  EXPECT_EQ(recorded.out, plain.out);
  EXPECT_EQ(recorded.err, plain.err);
  // No results file, log or trace file anywhere in the working directory.
  EXPECT_EQ(list_dir(box().dir()), before);
}

TEST_F(EnvironmentTest, IniFileThatCannotBeOpenedIsReportedAndNothingIsRecorded) {
  std::vector<std::string> before = list_dir(box().dir());
  std::string missing = box().path("absent.ini");
  Finished f = run(driver(box(), "a1b2", missing));
  EXPECT_EQ(f.exit_status, 3);
  std::vector<std::string> lines = f.out_lines();
  // Messages 18 and 52 (with the quoted name) come before the program's own lines.
  ASSERT_GE(lines.size(), 4u) << f.out;
  std::string text18 = catalogue_text(1, 18), text52 = catalogue_text(1, 52);
  ASSERT_FALSE(text18.empty());
  ASSERT_FALSE(text52.empty());
  EXPECT_EQ(lines[0], text18);
  EXPECT_EQ(lines[1], text52 + "\"" + missing + "\"");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"op a1", "op b2"}));
  EXPECT_EQ(list_dir(box().dir()), before);
}

// A FIFO, a directory or a device named by the variable: the job runs at once, with the
// cannot-open message first, and records nothing. A watchdog kills a job that waits.
class NotARegularIniFile : public CobolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NotARegularIniFile, IsReportedAtOnceAndTheJobRuns) {
  std::string name = GetParam();
  if (name == "fifo") {
    name = box().path("ini.fifo");
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  } else if (name == "directory") {
    name = box().path("ini.d");
    ASSERT_TRUE(std::filesystem::create_directory(name));
  }
  std::vector<std::string> before = list_dir(box().dir());
  Process job(driver(box(), "a1b2", name));
  std::atomic<bool> done = false;
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) kill(job.pid(), SIGKILL);
  });
  Finished f = job.finish();
  done = true;
  watchdog.join();
  ASSERT_EQ(f.signal, 0) << "the job waited and was killed";
  EXPECT_EQ(f.exit_status, 3);
  EXPECT_EQ(f.out_lines(), (std::vector<std::string>{catalogue_text(1, 18),
                                                     catalogue_text(1, 52) + "\"" + name + "\"",
                                                     "op a1", "op b2"}));
  EXPECT_EQ(list_dir(box().dir()), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularIniFile,
                         ::testing::Values("fifo", "directory", "/dev/null", "/dev/zero"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n == "/dev/null" ? "DevNull" : n == "/dev/zero" ? "DevZero" : n;
                         });

TEST_F(EnvironmentTest, ControlBlockOfVersion3EndsTheRunWithAFatalError) {
  std::string log = box().path("fatal.log");
  // DEBUG opens the log at the start of the run, so the error's records reach it.
  std::string ini = box().write_ini(
      "qb.ini", {"RESULT " + box().path("v.qbr"), "DEBUG ON", "ECHOLOG OFF", "LOGNAME " + log});
  Finished f = run(driver(box(), "a1v0a2", ini));
  EXPECT_NE(f.exit_status, 0) << f.out;
  EXPECT_NE(f.exit_status, 3) << "the run went on past the fatal error\n" << f.out;
  EXPECT_EQ(f.signal, 0);
  std::string text22 = catalogue_text(1, 22), text19 = catalogue_text(1, 19);
  ASSERT_FALSE(text22.empty());
  ASSERT_FALSE(text19.empty());
  // The program's lines up to the failing call, then the message; E2BADV never goes on.
  std::vector<std::string> lines = f.out_lines();
  ASSERT_GE(lines.size(), 3u) << f.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"op a1", "op v0", text22}));
  for (const std::string& line : lines) {
    EXPECT_NE(line, "E2BADV went on");
    EXPECT_NE(line, "op a2");
  }
  // The log holds the message followed by message 19, which the console never shows.
  std::vector<std::string> logged = split_lines(read_text(log));
  auto at = std::find(logged.begin(), logged.end(), text22.substr(0, 80));
  ASSERT_NE(at, logged.end()) << read_text(log);
  ASSERT_NE(at + 1, logged.end());
  EXPECT_EQ(*(at + 1), text19.substr(0, 80));
  EXPECT_EQ(std::find(lines.begin(), lines.end(), text19), lines.end());
}

}  // namespace
}  // namespace qb::e2e

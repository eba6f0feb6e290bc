// The user's outputs kept aside during a call: a file comes back as it was, however often
// the call replaced it; a file that was not there is gone again; a FIFO is never touched;
// nothing of the guard's is left behind.
#include "outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb::qbcobc {
namespace {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(OutputGuardTest, OutputsComeBackAsTheyWereBeforeTheCall) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string old_file = dir.path() + "/prog", new_file = dir.path() + "/sub.so";
  const std::string fifo = dir.path() + "/pipe";
  write(old_file, "previous build");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    OutputGuard guard(
        {OutputGroup{old_file, {0}}, OutputGroup{new_file, {1}}, OutputGroup{fifo, {2}}});
    for (int call = 0; call < 2; ++call) {
      // A compile replaces the file (as a linker does: a new file under the name) and makes
      // the one that was not there.
      fs::remove(old_file);
      write(old_file, "uninstrumented build");
      write(new_file, "new");
      guard.restore();
      EXPECT_EQ(read(old_file), "previous build") << call;
      EXPECT_FALSE(fs::exists(new_file)) << call;
      EXPECT_TRUE(fs::is_fifo(fifo)) << call;
    }
  }
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"pipe", "prog"})) << "no copies left";
}

TEST(OutputGuardTest, ACallThatSucceedsKeepsItsOutputsAndLeavesNoCopy) {
  TempDir dir;
  const std::string file = dir.path() + "/prog";
  write(file, "previous build");
  {
    OutputGuard guard({OutputGroup{file, {0}}});
    write(file, "instrumented build");
  }
  EXPECT_EQ(read(file), "instrumented build");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"prog"});
}

}  // namespace
}  // namespace qb::qbcobc

// Output files that are not regular files. Every command that writes a file replaces a
// regular file through a temporary file and a rename, but a device or a FIFO must be
// written in place: renaming over /dev/null would leave a regular file there and break
// every later program that writes to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output_file.h"
#include "report_support.h"

namespace qb::qbr::testing {
namespace {

namespace fs = std::filesystem;

class OutputTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
  }
  // A character device like /dev/null (1, 3) in the test's own folder; false, with the
  // reason, where device nodes cannot be made (not root, or a file system without them).
  bool make_null_device(const std::string& name, std::string* why) {
    if (::mknod(path(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      *why = std::string("mknod: ") + std::strerror(errno);
      return false;
    }
    // A node on a file system mounted nodev cannot be opened; then there is nothing to test.
    int fd = ::open(path(name).c_str(), O_WRONLY);
    if (fd < 0) {
      *why = std::string("the device node cannot be opened: ") + std::strerror(errno);
      return false;
    }
    ::close(fd);
    return true;
  }
  bool is_char_device(const std::string& name) {
    struct stat st {};
    return ::lstat(path(name).c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  }
};

struct Writer {
  const char* name;
  std::vector<std::string> args;  // "@OUT@" is the output
};

const Writer kWriters[] = {
    {"merge", {"merge", "-o", "@OUT@", "results.qbr"}},
    {"report_lcov",
     {"report", "--format", "lcov", "-o", "@OUT@", "--map-dir", "maps", "results.qbr"}},
    {"report_json",
     {"report", "--format", "json", "-o", "@OUT@", "--map-dir", "maps", "results.qbr"}},
    {"report_cobertura", {"report", "--format", "cobertura", "-o", "@OUT@", "results.qbr"}},
    {"report_sonar", {"report", "--format", "sonar", "-o", "@OUT@", "results.qbr"}},
    {"export_json", {"export", "-o", "@OUT@", "results.qbr"}},
    {"export_csv", {"export", "--format", "csv", "-o", "@OUT@", "results.qbr"}},
    {"annotate", {"annotate", "-o", "@OUT@", "results.qbr"}},
};

std::vector<std::string> with_output(const Writer& w, const std::string& output) {
  std::vector<std::string> args = w.args;
  for (std::string& a : args) {
    if (a == "@OUT@") a = output;
  }
  return args;
}

TEST_F(OutputTest, EveryWriterWritesADeviceInPlaceAndLeavesItADevice) {
  std::string why;
  if (!make_null_device("null", &why)) GTEST_SKIP() << "no device node here: " << why;
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    QbrOutcome o = qbr(with_output(w, "null"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(is_char_device("null")) << "the device was replaced";
    // Nothing was left beside it either (the recorder's kept journal file is its own).
    for (const auto& entry : fs::directory_iterator(dir())) {
      std::string name = entry.path().filename().string();
      if (name.ends_with("-journal-spare")) continue;
      EXPECT_EQ(name.find(".qbr-"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(OutputTest, PruneOfADeviceLeavesItADevice) {
  std::string why;
  if (!make_null_device("null.qbr", &why)) GTEST_SKIP() << "no device node here: " << why;
  QbrOutcome o = qbr({"prune", "--keep-latest", "null.qbr"});
  EXPECT_NE(o.status, 0);  // an empty stream is no results file
  EXPECT_TRUE(is_char_device("null.qbr"));
}

TEST_F(OutputTest, HtmlRefusesADeviceAsItsFolder) {
  std::string why;
  if (!make_null_device("null", &why)) GTEST_SKIP() << "no device node here: " << why;
  QbrOutcome o = qbr({"report", "--format", "html", "-o", "null", "results.qbr"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("not a folder"), std::string::npos) << o.err;
  EXPECT_TRUE(is_char_device("null"));
}

TEST_F(OutputTest, HtmlPageThatIsALinkToADeviceIsWrittenThroughIt) {
  std::string why;
  if (!make_null_device("null", &why)) GTEST_SKIP() << "no device node here: " << why;
  fs::create_directories(path("html"));
  fs::create_symlink(path("null"), path("html/index.html"));
  QbrOutcome o = qbr({"report", "--format", "html", "-o", "html", "results.qbr"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(is_char_device("null"));
  EXPECT_TRUE(fs::is_symlink(path("html/index.html")));
}

// A child reads the FIFO while qbr writes it: it gets the whole report, and the FIFO is
// still a FIFO afterwards.
TEST_F(OutputTest, AFifoIsWrittenInPlaceForTheReaderAtItsOtherEnd) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0) << std::strerror(errno);
  QbrOutcome expected = qbr({"report", "--format", "lcov", "results.qbr"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_FALSE(expected.out.empty());
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int in = ::open(path("pipe").c_str(), O_RDONLY);
    int out = ::open(path("read.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char buffer[4096];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0) {
      if (::write(out, buffer, static_cast<size_t>(n)) != n) ::_exit(2);
    }
    ::_exit(in >= 0 && out >= 0 ? 0 : 1);
  }
  QbrOutcome o = qbr({"report", "--format", "lcov", "-o", "pipe", "results.qbr"});
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file("read.txt"), expected.out);
  struct stat st {};
  ASSERT_EQ(::lstat(path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(OutputTest, DashIsStandardOutputAndNoFileOfThatName) {
  QbrOutcome to_stdout = qbr({"report", "--format", "lcov", "results.qbr"});
  for (const Writer& w : kWriters) {
    if (std::string(w.name) == "merge") continue;  // a results file is no text to print
    SCOPED_TRACE(w.name);
    QbrOutcome o = qbr(with_output(w, "-"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(o.out.empty());
    EXPECT_FALSE(fs::exists(path("-")));
  }
  QbrOutcome dash = qbr({"report", "--format", "lcov", "-o", "-", "results.qbr"});
  EXPECT_EQ(dash.out, to_stdout.out);
  // A folder of pages cannot go to standard output.
  QbrOutcome html = qbr({"report", "--format", "html", "-o", "-", "results.qbr"});
  EXPECT_EQ(html.status, 1);
  EXPECT_NE(html.err.find("writes a folder"), std::string::npos) << html.err;
  EXPECT_FALSE(fs::exists(path("-")));
}

// A regular file is still replaced as a whole: a reader that holds the old file open
// keeps reading the old contents.
TEST_F(OutputTest, ARegularFileIsReplacedNotOverwritten) {
  write_file("out.info", "old contents\n");
  std::ifstream old_reader(path("out.info"));
  QbrOutcome o = qbr({"report", "--format", "lcov", "-o", "out.info", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::stringstream held;
  held << old_reader.rdbuf();
  EXPECT_EQ(held.str(), "old contents\n");
  EXPECT_EQ(read_file("out.info").rfind("TN:", 0), 0u);
}

TEST(OutputFileTest, AFolderIsRefusedAndAFailedWriteLeavesTheTargetAlone) {
  char pattern[] = "/tmp/qbr-output-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  {
    OutputFile folder_output(folder, nullptr);
    EXPECT_FALSE(folder_output.ok());
    EXPECT_EQ(folder_output.problem(), "is a folder");
  }
  const std::string target = folder + "/kept.txt";
  { std::ofstream(target) << "kept\n"; }
  {
    OutputFile abandoned(target, nullptr);
    ASSERT_TRUE(abandoned.ok());
    abandoned.stream() << "never committed";
  }
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "kept\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qb::qbr::testing

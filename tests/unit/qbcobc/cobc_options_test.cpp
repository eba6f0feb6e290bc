// The options with a value as cobc's own help lists them, the cache of that help per
// compiler, and the command lines that depend on it: a value given as the next argument is
// never taken for a file.
#include "cobc_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "options.h"
#include "support/temp_dir.h"
#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

TEST(CobcOptionsTest, TheHelpSaysWhichOptionsNeedTheirValue) {
  const struct {
    const char* arg;
    OptionValue value;
  } cases[] = {
      // "-o <file>", "-ext <extension>": short and long options written with a value apart.
      {"-o", OptionValue::REQUIRED},
      {"-I", OptionValue::REQUIRED},
      {"-D", OptionValue::REQUIRED},
      {"-K", OptionValue::REQUIRED},
      // Not in the help, but cobc takes a value after it.
      {"-k", OptionValue::REQUIRED},
      {"-ext", OptionValue::REQUIRED},
      {"--ext", OptionValue::REQUIRED},
      // "-std=<dialect>", "-fsign=[ASCII|EBCDIC]", "-ftab-width=1..12": the same to getopt.
      {"-std", OptionValue::REQUIRED},
      {"--std", OptionValue::REQUIRED},
      {"-conf", OptionValue::REQUIRED},
      {"-fbinary-byteorder", OptionValue::REQUIRED},
      {"-fdump", OptionValue::REQUIRED},
      {"-fsign", OptionValue::REQUIRED},
      {"-ftab-width", OptionValue::REQUIRED},
      {"--tlines", OptionValue::REQUIRED},
      {"-fno-ec", OptionValue::REQUIRED},
      {"-freserved", OptionValue::REQUIRED},
      {"-fcomment-paragraphs", OptionValue::REQUIRED},
      // On a line with a description after a tab.
      {"-fmax-errors", OptionValue::REQUIRED},
      // "-P[=<dir or file>]", "-j [<args>], -job[=<args>]": the value only after '='.
      {"-P", OptionValue::OPTIONAL},
      {"-j", OptionValue::OPTIONAL},
      {"-job", OptionValue::OPTIONAL},
      {"-save-temps", OptionValue::OPTIONAL},
      // "-Werror" alone and "-Werror=<warning>" on another line.
      {"-Werror", OptionValue::OPTIONAL},
      {"-Wno-error", OptionValue::OPTIONAL},
      // Flags, a value already joined, and what is no option.
      {"-x", OptionValue::NONE},
      {"-O2", OptionValue::NONE},
      {"-h", OptionValue::NONE},
      {"-help", OptionValue::NONE},
      {"-fixed", OptionValue::NONE},
      {"-fsyntax-only", OptionValue::NONE},
      {"-Wall", OptionValue::NONE},
      {"-###", OptionValue::NONE},
      {"-std=ibm", OptionValue::NONE},
      {"-fbinary-byteorder=native", OptionValue::NONE},
      {"--o", OptionValue::NONE},
      {"-fnonsense", OptionValue::NONE},
      {"native", OptionValue::NONE},
      {"-", OptionValue::NONE},
  };
  const CobcOptions& options = help_options();
  for (const auto& c : cases) EXPECT_EQ(options.value_of(c.arg), c.value) << c.arg;
}

TEST(CobcOptionsTest, TextWithoutOptionsIsNoHelp) {
  EXPECT_FALSE(CobcOptions::from_help(""));
  EXPECT_FALSE(CobcOptions::from_help("cobc: error: no input files\n"));
  EXPECT_FALSE(CobcOptions::from_help("  -x                    build an executable program\n"));
  auto one = CobcOptions::from_help("  -o <file>             place the output into <file>\n");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->takes_next("-o"));
  EXPECT_FALSE(one->takes_next("-std")) << "only what the help lists";
}

TEST(CobcOptionsTest, ValuesGivenApartAreNoFiles) {
  std::string error;
  auto inv = parse_invocation({"-x", "-o", "app", "-fbinary-byteorder", "native", "-std", "ibm",
                               "-fdump", "ALL", "-Werror", "-conf", "my.conf", "-P", "a.cob"},
                              help_options(), &error);
  ASSERT_TRUE(inv) << error;
  ASSERT_EQ(inv->files.size(), 1u);
  EXPECT_EQ(inv->args[inv->files[0]], "a.cob");
  EXPECT_EQ(inv->output, "app");
  // The preprocessing keeps each value with its option and leaves out the output's.
  EXPECT_EQ(
      preprocess_args(*inv, inv->files[0], "/t/0.i"),
      (std::vector<std::string>{"-E", "-o", "/t/0.i", "-fbinary-byteorder", "native", "-std", "ibm",
                                "-fdump", "ALL", "-Werror", "-conf", "my.conf", "a.cob"}));
  // A dialect given apart brings the generated text's words as one given with '=' does.
  std::vector<std::string> args = compile_args(*inv, {"/t/0/a.cob"});
  EXPECT_NE(std::find(args.begin(), args.end(), "-freserved=COMP-X"), args.end());
}

TEST(CobcOptionsTest, TheFallbackKnowsTheShortOptions) {
  // A cobc whose help cannot be had still gets its output and copy paths right.
  const CobcOptions fallback = CobcOptions::fallback();
  for (const char* a : {"-o", "-I", "-L", "-l", "-A", "-Q", "-D", "-K", "-k", "-T", "-t", "-ext"})
    EXPECT_TRUE(fallback.takes_next(a)) << a;
  EXPECT_FALSE(fallback.takes_next("-x"));
  EXPECT_FALSE(fallback.takes_next("-o=app"));
}

// A stand-in compiler that logs its calls and prints the captured help, or fails.
class LoadOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qb::test::write_whole_file(temp_.file("help.txt"), read_fixture("help.txt"));
    cobc_ = compiler("fake-cobc", "cat '" + temp_.file("help.txt") + "'");
    const char* old = std::getenv("XDG_CACHE_HOME");
    had_cache_ = old != nullptr;
    if (old) old_cache_ = old;
    ::setenv("XDG_CACHE_HOME", temp_.file("cache").c_str(), 1);
  }
  void TearDown() override {
    if (had_cache_)
      ::setenv("XDG_CACHE_HOME", old_cache_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }
  std::string compiler(const std::string& name, const std::string& body) {
    std::string path = temp_.file(name);
    qb::test::write_whole_file(
        path, "#!/bin/sh\necho \"$@\" >> '" + temp_.file("calls.log") + "'\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  size_t calls() const {
    std::string log = qb::test::read_whole_file(temp_.file("calls.log"));
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  size_t cache_files() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(temp_.file("cache/qbcobc"), ec)) {
      (void)e;
      ++n;
    }
    return n;
  }

  qb::test::TempDir temp_;
  std::string cobc_;
  std::string old_cache_;
  bool had_cache_ = false;
};

TEST_F(LoadOptionsTest, TheHelpIsTakenOncePerCompiler) {
  for (int round = 0; round < 3; ++round)
    EXPECT_TRUE(load_cobc_options(cobc_).takes_next("-fbinary-byteorder"));
  EXPECT_EQ(qb::test::read_whole_file(temp_.file("calls.log")), "--help\n");
  EXPECT_EQ(cache_files(), 1u);
  // A reinstalled compiler is asked again.
  qb::test::write_whole_file(cobc_, qb::test::read_whole_file(cobc_) + "\n");
  EXPECT_TRUE(load_cobc_options(cobc_).takes_next("-std"));
  EXPECT_EQ(calls(), 2u);
}

TEST_F(LoadOptionsTest, ACompilerWithoutHelpGetsTheFallbackAndNoCacheEntry) {
  for (const char* body : {"echo 'cobc: unrecognized option' >&2; exit 1", "echo usage: cobc"}) {
    SCOPED_TRACE(body);
    std::string broken = compiler("broken-cobc", body);
    CobcOptions o = load_cobc_options(broken);
    EXPECT_TRUE(o.takes_next("-o"));
    EXPECT_FALSE(o.takes_next("-fbinary-byteorder"));
    EXPECT_EQ(cache_files(), 0u);
  }
  EXPECT_TRUE(load_cobc_options(temp_.file("no-such-cobc")).takes_next("-ext"));
}

TEST_F(LoadOptionsTest, TheCallsOwnCompilerSaysWhatTakesAValue) {
  // A compiler of ours with an option the others lack: --qb-cobc= names it, wherever it
  // stands on the line.
  std::string other =
      compiler("other-cobc", "printf '  -o <file>     output\\n  -zz <mode>    ours\\n'");
  std::string error;
  auto inv = parse_invocation({"-zz", "fast", "a.cob", "--qb-cobc=" + other}, &error);
  ASSERT_TRUE(inv) << error;
  ASSERT_EQ(inv->files.size(), 1u);
  EXPECT_EQ(inv->args[inv->files[0]], "a.cob");
  EXPECT_EQ(inv->qb.cobc, other);
  // The captured help knows no -zz: its value is a file there.
  auto plain = parse_invocation({"-zz", "fast", "a.cob"}, help_options(), &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->files.size(), 2u);
}

TEST_F(LoadOptionsTest, ADamagedCacheFileIsTakenAgainFromTheCompiler) {
  ASSERT_TRUE(load_cobc_options(cobc_).takes_next("-std"));
  std::filesystem::path entry;
  for (const auto& e : std::filesystem::directory_iterator(temp_.file("cache/qbcobc")))
    entry = e.path();
  std::string whole = qb::test::read_whole_file(entry.string());
  qb::test::write_whole_file(entry.string(), whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(load_cobc_options(cobc_).takes_next("-std"));
  EXPECT_EQ(calls(), 2u);
  EXPECT_EQ(qb::test::read_whole_file(entry.string()), whole);
}

}  // namespace
}  // namespace qb::qbcobc

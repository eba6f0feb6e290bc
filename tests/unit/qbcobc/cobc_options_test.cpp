// The options with a value as cobc's own help lists them, and the command lines that depend
// on it: a value given as the next argument is never taken for a file.
#include "cobc_options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "options.h"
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

}  // namespace
}  // namespace qb::qbcobc

// The option pass-through: qbcobc's own options apart from cobc's, the arguments of the
// preprocessing and the compiling calls, and the outputs cobc will name.
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

// A refused call fails the test with the parser's own message and then yields a default
// Invocation, so the caller's remaining checks still run. A test that expects a refusal has to
// call parse_invocation itself.
Invocation parse(const std::vector<std::string>& argv) {
  std::string error;
  auto inv = parse_invocation(argv, help_options(), &error);
  EXPECT_TRUE(inv.has_value()) << error;
  return inv.value_or(Invocation{});
}

TEST(OptionsTest, OwnOptionsAreTakenOutAndCobcsKeptInOrder) {
  Invocation inv =
      parse({"--qb-mode=counts", "-x", "--qb-keep", "-o", "app", "-I", "copy", "main.cob",
             "helper.c", "sub.cbl", "lib.o", "-lm", "--qb-cobc=/opt/cobc"});
  EXPECT_EQ(inv.qb.mode, qbmap::MarkerMode::COUNTS);
  EXPECT_TRUE(inv.qb.keep);
  EXPECT_EQ(inv.qb.cobc, "/opt/cobc");
  // The values of -o and -I stay beside their options and are not taken for source files.
  EXPECT_EQ(inv.args, (std::vector<std::string>{"-x", "-o", "app", "-I", "copy", "main.cob",
                                                "helper.c", "sub.cbl", "lib.o", "-lm"}));
  EXPECT_EQ(inv.build, BuildKind::EXECUTABLE);
  EXPECT_EQ(inv.output, "app");
  // cobol_sources holds positions in args, not in the argv that was given: main.cob is 5 and
  // sub.cbl is 7, though main.cob stood at 7 before the --qb- options were taken out. The size is
  // asserted first because the next lines index the list.
  ASSERT_EQ(inv.cobol_sources.size(), 2u);
  EXPECT_EQ(inv.args[inv.cobol_sources[0]], "main.cob");
  EXPECT_EQ(inv.args[inv.cobol_sources[1]], "sub.cbl");
  EXPECT_FALSE(inv.pass_through);
}

TEST(OptionsTest, BadOwnOptionsAreRefused) {
  // A refusal returns no value and puts its reason here. The two messages differ, so text left
  // over from the first call could not satisfy the check after the second.
  std::string error;
  EXPECT_FALSE(parse_invocation({"--qb-mode=bits", "a.cob"}, help_options(), &error));
  EXPECT_NE(error.find("unknown marker mode 'bits'"), std::string::npos);
  EXPECT_FALSE(parse_invocation({"--qb-nonsense", "a.cob"}, help_options(), &error));
  EXPECT_NE(error.find("unknown option '--qb-nonsense'"), std::string::npos);
}

TEST(OptionsTest, CallsWithNothingToInstrumentPassThrough) {
  for (const char* a : {"-E", "-fsyntax-only", "-V", "-list-reserved", "-i"})
    EXPECT_TRUE(parse({a, "a.cob"}).pass_through) << a;
  // The counterpart with the same source: without it, a pass_through that is set for every call
  // would satisfy the loop above.
  EXPECT_FALSE(parse({"-x", "a.cob"}).pass_through);
}

TEST(OptionsTest, PreprocessingGetsWhatBearsOnTheSourceText) {
  // An option with a separate value is kept or dropped together with it: -I copy and -D X=1 stay
  // as pairs, while -L libs, -l m and -Q -s go as pairs. A value left behind would read as an
  // argument of its own.
  Invocation inv = parse({"-x",
                          "-o",
                          "app",
                          "-I",
                          "copy",
                          "-Iother",
                          "-D",
                          "X=1",
                          "-std=ibm",
                          "-fixed",
                          "-fnot-reserved=TITLE",
                          "-Wall",
                          "-O2",
                          "-g",
                          "-L",
                          "libs",
                          "-l",
                          "m",
                          "-Q",
                          "-s",
                          "a.cob",
                          "b.cob"});
  // One call preprocesses one source: cobol_sources[1] is b.cob, so a.cob is left out, and the
  // user's -o app gives way to the output path passed here.
  EXPECT_EQ(
      preprocess_args(inv, inv.cobol_sources[1], "/t/1.i"),
      (std::vector<std::string>{"-E", "-o", "/t/1.i", "-I", "copy", "-Iother", "-D", "X=1",
                                "-std=ibm", "-fixed", "-fnot-reserved=TITLE", "-Wall", "b.cob"}));
}

TEST(OptionsTest, CompilingGetsTheUsersArgumentsWithTheRewrittenSourcesInPlace) {
  // The format options stay: each rewritten file sets its own, and a source left as it is
  // is compiled in the call's format, as cobc alone would.
  Invocation inv = parse({"-x", "-fixed", "-o", "app", "a.cob", "helper.c", "b.cob"});
  // The list of rewritten files runs parallel to cobol_sources, not to args: its second entry
  // replaces b.cob although helper.c stands between the two sources.
  EXPECT_EQ(compile_args(inv, {"/t/0/a.cob", "/t/1/b.cob"}),
            (std::vector<std::string>{"-x", "-fixed", "-o", "app", "/t/0/a.cob", "helper.c",
                                      "/t/1/b.cob"}));
  // A source without a rewritten file keeps its own name in its own place.
  EXPECT_EQ(
      compile_args(inv, {"", "/t/1/b.cob"}),
      (std::vector<std::string>{"-x", "-fixed", "-o", "app", "a.cob", "helper.c", "/t/1/b.cob"}));
  // A dialect gets the generated text's words; the default dialect is left alone.
  Invocation strict = parse({"-m", "-std=cobol85", "a.cob", "b.cob"});
  std::vector<std::string> args = compile_args(strict, {"", "/t/1/b.cob"});
  // Only the first four arguments are compared, because the words added for the dialect follow the
  // user's arguments.
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
            (std::vector<std::string>{"-m", "-std=cobol85", "a.cob", "/t/1/b.cob"}));
  EXPECT_NE(std::find(args.begin(), args.end(), "-freserved=COMP-X"), args.end());
  std::vector<std::string> plain = compile_args(inv, {"/t/0/a.cob", "/t/1/b.cob"});
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "-freserved=COMP-X"), plain.end());
}

TEST(OptionsTest, TheFormatFilesStartInIsTheLastOneGiven) {
  // With no format option given, files start in fixed format.
  EXPECT_TRUE(starts_fixed(parse({"-x", "a.cob"})));
  EXPECT_FALSE(starts_fixed(parse({"-free", "a.cob"})));
  EXPECT_FALSE(starts_fixed(parse({"-fixed", "-F", "a.cob"})));
  EXPECT_TRUE(starts_fixed(parse({"-free", "-fixed", "a.cob"})));
}

TEST(OptionsTest, VersionIsCobcsAndQbVersionOurs) {
  Invocation v = parse({"--version"});
  EXPECT_TRUE(v.pass_through) << "cobc answers --version";
  EXPECT_EQ(v.args, std::vector<std::string>{"--version"});
  // Unlike --version, this one is an option of qbcobc's own: it sets a flag and is taken out,
  // which leaves args empty.
  Invocation q = parse({"--qb-version"});
  EXPECT_TRUE(q.qb.qb_version);
  EXPECT_TRUE(q.args.empty());
}

struct Outputs {
  const char* name;
  std::vector<std::string> argv;
  // Each expected path with the sources that go into it, as positions in cobol_sources: after -x,
  // dir/main.cob and sub.cob are 0 and 1, though they stand at 1 and 2 in args.
  std::vector<std::pair<std::string, std::vector<size_t>>> groups;
};

class OutputsTest : public ::testing::TestWithParam<Outputs> {};

TEST_P(OutputsTest, ModulesAreNamedAsCobcNamesThem) {
  Invocation inv = parse(GetParam().argv);
  std::vector<std::pair<std::string, std::vector<size_t>>> got;
  // The groups are compared as a list, so their order and the order of the sources within each one
  // count too.
  for (const OutputGroup& g : output_groups(inv)) got.emplace_back(g.path, g.sources);
  EXPECT_EQ(got, GetParam().groups);
}

// A path derived from a source drops the directory, so dir/main.cob gives main or main.o, while a
// path given with -o is kept whole. -m and -c make one group for each source; -b, and -x without
// -c, make one group named after the first. The row's name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, OutputsTest,
    ::testing::Values(
        Outputs{"ExecutableAfterFirstFile", {"-x", "dir/main.cob", "sub.cob"}, {{"main", {0, 1}}}},
        Outputs{"ExecutableNamed", {"-x", "-o", "bin/app", "main.cob"}, {{"bin/app", {0}}}},
        Outputs{"ModulePerSource", {"-m", "a.cob", "dir/b.cbl"}, {{"a.so", {0}}, {"b.so", {1}}}},
        Outputs{"ModuleByDefaultNamed", {"-o", "x.so", "a.cob"}, {{"x.so", {0}}}},
        Outputs{"CombinedModule", {"-b", "a.cob", "b.cob"}, {{"a.so", {0, 1}}}},
        Outputs{"Objects", {"-c", "a.cob", "b.cob"}, {{"a.o", {0}}, {"b.o", {1}}}},
        // -x gives the object a main entry; -c still stops at the object.
        Outputs{"ObjectOfAMainProgram", {"-x", "-c", "dir/main.cob"}, {{"main.o", {0}}}},
        Outputs{
            "ObjectOfAMainProgramNamed", {"-c", "-x", "-o", "o/m.o", "a.cob"}, {{"o/m.o", {0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::qbcobc

// The README as a new user follows it: its sample subprogram compiles in fixed format
// with a three-digit block count, `make demo` builds qbr, and every `qbr` example of the
// README gives the lines shown when run against the demo's files.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "e2e_fixture.h"
#include "e2e_support.h"

namespace qb::e2e {
namespace {

using ReadmeTest = CobolTest;

std::vector<std::string> readme_lines() {
  return split_lines(read_text(source_dir() + "/README.md"));
}

// The indented block that starts with the line holding first, without its 4-space indent.
std::vector<std::string> block_from(const std::vector<std::string>& lines,
                                    const std::string& first) {
  std::vector<std::string> block;
  // When no line holds first, i runs to the end and the block comes back empty, so callers must
  // check its size.
  size_t i = 0;
  while (i < lines.size() && lines[i].find(first) == std::string::npos) ++i;
  for (; i < lines.size() && (lines[i].rfind("    ", 0) == 0 || lines[i].empty()); ++i) {
    if (lines[i].empty()) {
      // A blank line belongs to the block only if an indented line follows directly; two blank
      // lines in a row end it.
      if (i + 1 < lines.size() && lines[i + 1].rfind("    ", 0) == 0) {
        block.emplace_back();
        continue;
      }
      break;
    }
    block.push_back(lines[i].substr(4));
  }
  return block;
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
  // and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST_F(ReadmeTest, SampleSubprogramCompilesWithAThreeDigitCount) {
  std::vector<std::string> program = block_from(readme_lines(), "IDENTIFICATION DIVISION.");
  ASSERT_GT(program.size(), 10u);
  std::string source;
  bool raised = false;
  for (std::string line : program) {
    size_t at = line.find("==:ITEMS:== BY ==3==");
    if (at != std::string::npos) {
      // The search text is 20 characters long. Its replacement has 22, so the rest of the line
      // moves two columns right, which fixed format must still accept.
      line.replace(at, 20, "==:ITEMS:== BY ==120==");
      raised = true;
    }
    source += line + "\n";
  }
  // Without this check a reworded README would compile with its own count and the test would pass
  // without trying three digits.
  ASSERT_TRUE(raised) << "no ==:ITEMS:== BY ==3== in the README's sample";
  // The temporary stream closes at the end of this statement, so the source is fully written
  // before cobc reads it.
  std::ofstream(box().path("PAYCALC.cob")) << source;
  Launch compile;
  compile.program = "/bin/sh";
  compile.arguments = {"-c", "cobc -m -I " + shell_quote(source_dir() + "/examples/copybook") +
                                 " -o PAYCALC.so PAYCALC.cob"};
  compile.cwd = box().dir();
  compile.preload = false;
  Finished f = run(compile);
  EXPECT_EQ(f.exit_status, 0) << f.out << f.err;
  EXPECT_TRUE(exists(box().path("PAYCALC.so")));
}

TEST_F(ReadmeTest, MakeDemoBuildsQbr) {
  Launch dry;
  dry.program = "/bin/sh";
  // With -n make prints its commands instead of building. The pipeline's status is that of grep,
  // so 0 means that a --build line was found; the -- keeps grep from reading the pattern as an
  // option.
  dry.arguments = {"-c", "make -n -C " + shell_quote(source_dir()) + " demo BUILD=" +
                             shell_quote(box().path("build")) + " | grep -- '--build'"};
  dry.cwd = box().dir();
  dry.preload = false;
  Finished f = run(dry);
  ASSERT_EQ(f.exit_status, 0) << f.out << f.err;
  EXPECT_TRUE(std::regex_search(f.out, std::regex("--target [^\\n]*\\bqbr\\b"))) << f.out;
}

#ifdef QB_E2E_QBR
// Parts of an example's lines that differ from run to run: the demo's folder, dates and
// times, time stamps.
std::string masked(std::string line, const std::string& demo_dir) {
  // The placeholder is 29 characters long. The loop ends only because demo_dir does not itself
  // contain the placeholder.
  for (size_t at; (at = line.find("/path/to/quilbrane/build/demo")) != std::string::npos;) {
    line.replace(at, 29, demo_dir);
  }
  // Shown and actual lines both pass through these masks, so a date or stamp printed in another
  // format stays unmasked on one side and still fails the comparison.
  static const std::regex heading_date("\\d\\d [A-Z][a-z][a-z] \\d\\d \\d\\d:\\d\\d");
  static const std::regex csv_clock(",\\d{6},\\d{8},");
  static const std::regex stamp("\\b\\d{14}\\b");
  line = std::regex_replace(line, heading_date, "DD Mon YY hh:mm");
  line = std::regex_replace(line, csv_clock, ",YYMMDD,HHMMSShh,");
  return std::regex_replace(line, stamp, "YYYYMMDDhhmmss");
}

TEST_F(ReadmeTest, QbrExamplesWorkAgainstTheDemosFiles) {
  std::string demo_dir = box().path("demo");
  Launch demo;
  demo.program = "/bin/sh";
  demo.arguments = {source_dir() + "/examples/demo.sh", library_path(), QB_E2E_QBCOBC, QB_E2E_QBR,
                    demo_dir};
  demo.cwd = box().dir();
  demo.preload = false;
  Finished made = run(demo);
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  ASSERT_FALSE(made.out_lines().empty());
  EXPECT_EQ(made.out_lines().end()[-2], std::string("qbr:          ") + QB_E2E_QBR);

  // Each "$ qbr ..." line of the README's qbr section, with the lines shown after it.
  std::vector<std::string> lines = readme_lines();
  size_t section = 0;
  while (section < lines.size() && lines[section] != "## After the run: `qbr`") ++section;
  ASSERT_LT(section, lines.size());
  std::string qbr_dir = std::string(QB_E2E_QBR).substr(0, std::string(QB_E2E_QBR).rfind('/'));
  size_t examples = 0;
  // Only a level-two heading ends the section; a line starting with ### does not match and is
  // searched too.
  for (size_t i = section + 1; i < lines.size() && lines[i].rfind("## ", 0) != 0; ++i) {
    if (lines[i].rfind("    $ qbr ", 0) != 0) continue;
    // Drops the four-space indent and the "$ " prompt, leaving a command that starts with qbr.
    std::string command = lines[i].substr(6);
    std::vector<std::string> shown;
    for (++i;
         i < lines.size() && lines[i].rfind("    ", 0) == 0 && lines[i].rfind("    $ ", 0) != 0;
         ++i) {
      shown.push_back(masked(lines[i].substr(4), demo_dir));
    }
    // The inner loop stops on the first line that is not output, perhaps the next example's
    // command. Stepping back lets the outer ++i land on it instead of skipping it.
    --i;
    SCOPED_TRACE(command);
    ++examples;
    Launch l;
    l.program = "/bin/sh";
    // The built qbr's folder comes first in PATH, so the bare name in the README finds it. The
    // braces make 2>&1 cover the whole command, even a pipeline.
    l.arguments = {"-c", "PATH=" + shell_quote(qbr_dir) + ":$PATH; { " + command + "; } 2>&1"};
    l.cwd = demo_dir;
    l.preload = false;
    Finished f = run(l);
    EXPECT_EQ(f.exit_status, 0) << f.out;
    std::vector<std::string> got;
    for (const std::string& line : f.out_lines()) got.push_back(masked(line, demo_dir));
    EXPECT_EQ(got, shown);
  }
  // Guards against a changed README layout in which few or no examples match and the loop would
  // pass with little compared.
  EXPECT_GE(examples, 5u);
}
#endif

}  // namespace
}  // namespace qb::e2e

// qbr report on a real application: PAYMAIN (a main program) calls PAYCALC, a module
// holding two programs whose code includes the copybook PAYCAP; the application is
// compiled with qbcobc, run twice accumulating (once with BIG, once with SMALL), and
// reported in every format. The counts are checked against what the two runs did, the
// formats against their golden files, and the LCOV file against genhtml.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "process_run.h"
#include "support/temp_dir.h"

namespace qb::report_e2e {
namespace {

namespace fs = std::filesystem;

// Compiles a main program and its called module once for the suite, runs the result twice into one
// results file, and lets each test read that file through qbr. SetUpTestSuite fills the static
// sandbox, compile outcome and run outcomes that the tests share, and SetUp stops a test whose
// preparation failed. Data flows from the two runs to results/pay.qbr, then through qbr into text
// that is parsed, compared with golden files or handed to genhtml. The tests only read the results
// file and write their reports under different names, so they do not depend on each other's order.
class ReportE2eTest : public ::testing::Test {
 protected:
  // Compiled and run once for all the tests of the suite.
  static void SetUpTestSuite() {
    box_ = new test::TempDir;
    const std::string dir = box_->path();
    fs::create_directories(dir + "/bin");
    fs::create_directories(dir + "/results");
    const std::string app = QB_APP_DIR;
    // The second compile starts only after the first succeeded, so compiled_ holds the output of
    // the compile that failed.
    compiled_ =
        run({QB_QBCOBC, "--qb-mode=counts", "-x", "-o", "bin/paymain", app + "/PAYMAIN.cob"}, dir);
    if (compiled_.status == 0) {
      compiled_ = run({QB_QBCOBC, "--qb-mode=counts", "-m", "-I", app, "-o", "bin/PAYCALC.so",
                       app + "/PAYCALC.cob"},
                      dir);
    }
    // Leaves runs_ empty; SetUp then fails every test with the compiler's output instead of
    // running a program that was not built.
    if (compiled_.status != 0) return;
    // The relative RESULT path resolves in the sandbox, where both runs and qbr start. ACCUMULATE
    // makes the second run add to the first, so the expected counts further down are sums over
    // both.
    test::write_whole_file(dir + "/quilbrane.ini",
                           "[QUILBRANE]\nRESULT results/pay.qbr ACCUMULATE\n");
    // COB_LIBRARY_PATH is where the runtime finds PAYCALC.so when PAYMAIN calls it.
    std::vector<std::string> environment{"COB_PRE_LOAD=" + std::string(QB_LIBRARY),
                                         "COB_LIBRARY_PATH=" + dir + "/bin",
                                         "QUILBRANE=" + dir + "/quilbrane.ini"};
#ifdef QB_SANITIZER_PRELOAD
    environment.push_back(std::string("LD_PRELOAD=") + QB_SANITIZER_PRELOAD);
    // Leaks reported at exit would change the exit status, which the tests expect to be 0.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    // The order fixes the indexes the tests use: runs_[0] is BIG, runs_[1] is SMALL.
    for (const char* word : {"BIG", "SMALL"}) {
      runs_.push_back(run({dir + "/bin/paymain", word}, dir, environment));
    }
  }
  static void TearDownTestSuite() {
    // Deleting the TempDir removes the sandbox, so this has to wait until the last test has read
    // its files.
    delete box_;
    box_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may index runs_[0]
    // and runs_[1] unchecked.
    ASSERT_EQ(compiled_.status, 0) << compiled_.out << compiled_.err;
    ASSERT_EQ(runs_.size(), 2u);
  }

  static std::string dir() { return box_->path(); }
  // qbr in the sandbox.
  static Outcome qbr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QB_QBR};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, dir());
  }
  // Swaps what depends on the machine, the build or the moment for fixed marks, so that one golden
  // file fits everywhere. A source path below QB_APP_DIR, for instance, becomes @APP@/PAYMAIN.cob.
  static std::string normalised(std::string text) {
    auto replace_all = [&](const std::string& from, const std::string& to) {
      // The search resumes behind the inserted text, so a replacement is never searched again. The
      // text looked for must not be empty, as it would match at every position and the loop would
      // not end.
      for (size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    };
    replace_all(QB_APP_DIR, "@APP@");
    replace_all(dir(), "@DIR@");
    replace_all("qbr " QB_VERSION, "qbr @VERSION@");
    // The compile time stamps and the run's date differ from build to build.
    text = std::regex_replace(text, std::regex("timestamp=\"[0-9]+\""), "timestamp=\"@TIME@\"");
    text = std::regex_replace(text, std::regex("last on [0-9-]+T[0-9:]+"), "last on @TIME@");
    return text;
  }
  // With QBR_UPDATE_GOLDEN set, the normalised text becomes the new golden file and nothing is
  // compared. Otherwise only the new text is normalised, since the stored one already is.
  static void expect_golden(const std::string& name, const std::string& text) {
    const std::string golden = std::string(QB_GOLDEN_DIR) + "/" + name;
    if (std::getenv("QBR_UPDATE_GOLDEN")) {
      fs::create_directories(QB_GOLDEN_DIR);
      test::write_whole_file(golden, normalised(text));
      return;
    }
    // The fatal assertion leaves this helper only; the calling test goes on with its next format.
    ASSERT_TRUE(test::file_exists(golden)) << golden << " is missing (set QBR_UPDATE_GOLDEN=1)";
    EXPECT_EQ(normalised(text), test::read_whole_file(golden)) << "differs from " << golden;
  }

  static test::TempDir* box_;
  static Outcome compiled_;
  static std::vector<Outcome> runs_;
};

test::TempDir* ReportE2eTest::box_ = nullptr;
Outcome ReportE2eTest::compiled_;
std::vector<Outcome> ReportE2eTest::runs_;

TEST_F(ReportE2eTest, TheRunsBehaveAsCompiledWithoutInstrumentation) {
  // The program's own lines, then the run summary the recorder shows.
  EXPECT_EQ(runs_[0].status, 0) << runs_[0].err;
  // rfind with position 0 finds a match only at the very start, so this checks a prefix and leaves
  // the summary after "===" open.
  EXPECT_EQ(runs_[0].out.rfind("AMOUNT 00100\nAMOUNT 00200\nAMOUNT 00250\nBIG RUN 00250\n===", 0),
            0u)
      << runs_[0].out;
  EXPECT_EQ(runs_[1].status, 0) << runs_[1].err;
  EXPECT_EQ(runs_[1].out.rfind("AMOUNT 00001\nAMOUNT 00002\nAMOUNT 00003\nSMALL RUN 00003\n===", 0),
            0u)
      << runs_[1].out;
  EXPECT_TRUE(test::file_exists(dir() + "/bin/paymain.qbmap"));
  EXPECT_TRUE(test::file_exists(dir() + "/bin/PAYCALC.qbmap"));
}

// Line counts per source file from the JSON report.
std::map<std::string, std::map<int, uint64_t>> line_counts(const nlohmann::json& report) {
  std::map<std::string, std::map<int, uint64_t>> counts;
  for (const auto& file : report["files"]) {
    // Keyed by bare file name, so the expectations do not depend on where the sources lie.
    const std::string name = fs::path(file["path"].get<std::string>()).filename().string();
    for (const auto& line : file["lines"]) {
      counts[name][line["line"].get<int>()] = line["count"].get<uint64_t>();
    }
  }
  return counts;
}

TEST_F(ReportE2eTest, CountsAreWhatTheTwoRunsDid) {
  Outcome o = qbr({"report", "--strict", "--format", "json", "results/pay.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json report = nlohmann::json::parse(o.out);
  auto counts = line_counts(report);
  // PAYMAIN: once per run, the CALL three times per run, one IF arm each, NEVER-PARA never.
  const std::map<int, uint64_t> paymain{{13, 2}, {15, 6}, {17, 2}, {18, 1},
                                        {20, 1}, {22, 2}, {24, 0}};
  // operator[] yields 0 for a line the report lacks, so a nonzero expectation also proves that the
  // line is listed.
  for (auto [line, count] : paymain) EXPECT_EQ(counts["PAYMAIN.cob"][line], count) << line;
  const std::map<int, uint64_t> paycalc{{12, 6}, {14, 3}, {16, 3}, {19, 6},
                                        {20, 6}, {30, 6}, {31, 6}};
  for (auto [line, count] : paycalc) EXPECT_EQ(counts["PAYCALC.cob"][line], count) << line;
  // The copybook's lines are its own file's: the cap was reached once (third BIG call).
  EXPECT_EQ(counts["PAYCAP.cpy"][2], 6u);
  EXPECT_EQ(counts["PAYCAP.cpy"][3], 1u);

  std::map<std::string, bool> programs;
  for (const auto& p : report["programs"]) {
    // The map serves as a set: looking up a program that was not reported inserts false, and the
    // expectation fails.
    programs[p["module"].get<std::string>() + " " + p["program"].get<std::string>()] = true;
  }
  EXPECT_TRUE(programs["PAYCALC.so PAYCALC"]);
  EXPECT_TRUE(programs["PAYCALC.so PAYFMT"]);
  // The EVALUATE took both WHENs, never the added OTHER; NEVER-PARA was never entered.
  bool saw_evaluate = false;
  bool saw_never = false;
  for (const auto& file : report["files"]) {
    for (const auto& b : file["branches"]) {
      if (b["kind"] != "EVALUATE") continue;
      saw_evaluate = true;
      // The size is asserted first because indexing a const JSON array past its end is undefined.
      ASSERT_EQ(b["arms"].size(), 3u) << b.dump();
      EXPECT_EQ(b["arms"][0]["count"], 3) << b.dump();
      EXPECT_EQ(b["arms"][1]["count"], 3) << b.dump();
      EXPECT_EQ(b["arms"][2]["count"], 0) << b.dump();
    }
    for (const auto& p : file["paragraphs"]) {
      if (p["name"] == "NEVER-PARA") {
        saw_never = true;
        EXPECT_EQ(p["count"], 0);
      }
    }
  }
  // Without these flags the loops would pass on a report that has no EVALUATE or no NEVER-PARA at
  // all.
  EXPECT_TRUE(saw_evaluate);
  EXPECT_TRUE(saw_never);
}

TEST_F(ReportE2eTest, EveryFormatMatchesItsGoldenFile) {
  const std::pair<const char*, const char*> formats[] = {{"lcov", "pay.info"},
                                                         {"cobertura", "pay.cobertura.xml"},
                                                         {"sonar", "pay.sonar.xml"},
                                                         {"json", "pay.json"}};
  for (const auto& [format, golden] : formats) {
    SCOPED_TRACE(format);
    Outcome o = qbr({"report", "--strict", "--format", format, "results/pay.qbr"});
    ASSERT_EQ(o.status, 0) << o.err;
    expect_golden(golden, o.out);
  }
  Outcome annotate = qbr({"annotate", "--strict", "results/pay.qbr"});
  ASSERT_EQ(annotate.status, 0) << annotate.err;
  expect_golden("pay.annotate.txt", annotate.out);
  // With html, -o names a directory; index.html is the page compared.
  Outcome html = qbr({"report", "--strict", "--format", "html", "-o", "html", "results/pay.qbr"});
  ASSERT_EQ(html.status, 0) << html.err;
  expect_golden("pay.index.html", test::read_whole_file(dir() + "/html/index.html"));
}

TEST_F(ReportE2eTest, GenhtmlCountsWhatWeCount) {
  if (!on_path("genhtml")) GTEST_SKIP() << "genhtml not installed (Debian package lcov)";
  // The report goes to pay.info, which leaves standard output to the summary line parsed next.
  Outcome o = qbr({"report", "--strict", "-o", "pay.info", "results/pay.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  // "lines: 20 of 24 executed, ..." against genhtml's "lines......: 83.3% (20 of 24 lines)".
  std::smatch ours;
  // Groups 1 and 2 are lines executed and lines in all, 3 and 4 the same for branch arms. The
  // match points into o.out, so that string must stay unchanged until the last comparison.
  ASSERT_TRUE(std::regex_search(o.out, ours,
                                std::regex("lines: ([0-9]+) of ([0-9]+) executed.*branch arms: "
                                           "([0-9]+) of ([0-9]+) taken")))
      << o.out;
  Outcome g = run({"genhtml", "--branch-coverage", "-o", "genhtml", "pay.info"}, dir());
  ASSERT_EQ(g.status, 0) << g.out << g.err;
  EXPECT_EQ((g.out + g.err).find("WARNING"), std::string::npos) << g.out << g.err;
  std::smatch lines;
  ASSERT_TRUE(std::regex_search(g.out, lines,
                                std::regex(R"(lines\.*: [0-9.]+% \(([0-9]+) of ([0-9]+) lines)")));
  // Whole counts are compared, not percentages, so rounding plays no part.
  EXPECT_EQ(lines[1], ours[1]);
  EXPECT_EQ(lines[2], ours[2]);
  std::smatch branches;
  ASSERT_TRUE(std::regex_search(
      g.out, branches, std::regex(R"(branches\.*: [0-9.]+% \(([0-9]+) of ([0-9]+) branches)")));
  EXPECT_EQ(branches[1], ours[3]);
  EXPECT_EQ(branches[2], ours[4]);
}

}  // namespace
}  // namespace qb::report_e2e

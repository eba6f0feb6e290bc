// The reports as the tools that read them see them: genhtml reads the LCOV tracefile
// without warnings and counts what we count; the Cobertura XML is valid against the
// Cobertura DTD; the HTML pages parse as HTML5 without errors and render in a headless
// Chromium showing the totals. A test whose tool is missing is skipped with a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "report_support.h"

namespace qb::qbr::testing {
namespace {

namespace fs = std::filesystem;

class ReportToolsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
  }
  void report(const std::string& format, const std::string& output) {
    QbrOutcome o =
        qbr({"report", "--format", format, "-o", output, "--map-dir", "maps", "results.qbr"});
    ASSERT_EQ(o.status, 0) << o.err;
  }
};

// "lines......: 72.2% (13 of 18 lines)" -> (13, 18)
std::pair<int, int> genhtml_figures(const std::string& output, const std::string& what) {
  std::smatch m;
  std::regex line(what + R"(\.*: [0-9.]+% \(([0-9]+) of ([0-9]+) )" + what);
  if (!std::regex_search(output, m, line)) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST_F(ReportToolsTest, GenhtmlReadsTheTracefileWithoutWarningsAndCountsTheSame) {
  const std::string genhtml = find_tool("genhtml");
  if (genhtml.empty()) GTEST_SKIP() << "genhtml not installed (Debian package lcov)";
  report("lcov", "app.info");
  ProcessOutcome o = run_process({genhtml, "--branch-coverage", "--function-coverage", "-o",
                                  path("genhtml"), path("app.info")});
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output.find("WARNING"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("ERROR"), std::string::npos) << o.output;
  EXPECT_EQ(genhtml_figures(o.output, "lines"), std::make_pair(13, 18)) << o.output;
  EXPECT_EQ(genhtml_figures(o.output, "branches"), std::make_pair(3, 7)) << o.output;
  EXPECT_EQ(genhtml_figures(o.output, "functions"), std::make_pair(3, 5)) << o.output;
  EXPECT_TRUE(file_exists("genhtml/index.html"));
}

TEST_F(ReportToolsTest, CoberturaIsValidAgainstTheDtd) {
  const std::string xmllint = find_tool("xmllint");
  if (xmllint.empty()) GTEST_SKIP() << "xmllint not installed (Debian package libxml2-utils)";
  report("cobertura", "app.xml");
  // The document names the DTD by its public address; a catalog resolves it to our copy so
  // that nothing is fetched.
  const std::string dtd = std::string(QBR_CHECKS_DIR) + "/coverage-04.dtd";
  write_file("catalog.xml",
             "<?xml version=\"1.0\"?>\n<catalog "
             "xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n  <system "
             "systemId=\"http://cobertura.sourceforge.net/xml/coverage-04.dtd\" uri=\"file://" +
                 dtd + "\"/>\n</catalog>\n");
  setenv("XML_CATALOG_FILES", path("catalog.xml").c_str(), 1);
  ProcessOutcome o =
      run_process({xmllint, "--noout", "--nonet", "--dtdvalid", dtd, path("app.xml")});
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, "");
  // The check does fail on a document the DTD refuses.
  write_file("bad.xml",
             "<?xml version=\"1.0\"?>\n<coverage line-rate=\"1\"><packages/></coverage>\n");
  ProcessOutcome bad =
      run_process({xmllint, "--noout", "--nonet", "--dtdvalid", dtd, path("bad.xml")});
  EXPECT_NE(bad.status, 0);
  unsetenv("XML_CATALOG_FILES");
}

TEST_F(ReportToolsTest, SonarReportIsWellFormedXml) {
  const std::string xmllint = find_tool("xmllint");
  if (xmllint.empty()) GTEST_SKIP() << "xmllint not installed (Debian package libxml2-utils)";
  report("sonar", "sonar.xml");
  ProcessOutcome o = run_process({xmllint, "--noout", "--nonet", path("sonar.xml")});
  EXPECT_EQ(o.status, 0) << o.output;
}

TEST_F(ReportToolsTest, HtmlPagesParseAsHtml5WithoutErrors) {
  const std::string python =
      find_tool("/usr/bin/python3").empty() ? find_tool("python3") : "/usr/bin/python3";
  if (python.empty()) GTEST_SKIP() << "python3 not installed";
  report("html", "html");
  std::vector<std::string> argv{python, std::string(QBR_CHECKS_DIR) + "/check_html5.py"};
  argv.push_back(path("html/index.html"));
  for (const auto& page : fs::directory_iterator(path("html/files"))) {
    argv.push_back(page.path().string());
  }
  ProcessOutcome o = run_process(argv);
  if (o.status == 77) GTEST_SKIP() << o.output;
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, "4 files parsed\n");
  // The checker does see a parse error.
  write_file("bad.html", "<!DOCTYPE html><html><body><p>x</b></body></html>");
  ProcessOutcome bad = run_process({python, argv[1], path("bad.html")});
  EXPECT_EQ(bad.status, 1) << bad.output;
}

// Source text with markup characters, a tab, CRLF line ends and control characters (a
// stray byte, a page eject) still makes pages that parse as HTML5, its text shown as text.
TEST_F(ReportToolsTest, HtmlOfAwkwardSourceTextParsesAsHtml5) {
  const std::string python =
      find_tool("/usr/bin/python3").empty() ? find_tool("python3") : "/usr/bin/python3";
  if (python.empty()) GTEST_SKIP() << "python3 not installed";
  std::string text = read_file("src/PAYREC.cpy");
  const size_t end = text.find('\n');
  ASSERT_NE(end, std::string::npos);
  text = "      * <b>&amp; \"q\" \x01\x0c\tend\r" + text.substr(end);
  write_file("src/PAYREC.cpy", text);
  report("html", "html");
  std::vector<std::string> argv{python, std::string(QBR_CHECKS_DIR) + "/check_html5.py"};
  std::string page;
  for (const auto& entry : fs::directory_iterator(path("html/files"))) {
    argv.push_back(entry.path().string());
    if (entry.path().string().ends_with("PAYREC.cpy.html")) {
      page = read_file("html/files/" + entry.path().filename().string());
    }
  }
  ProcessOutcome o = run_process(argv);
  if (o.status == 77) GTEST_SKIP() << o.output;
  EXPECT_EQ(o.status, 0) << o.output;
  EXPECT_NE(page.find("<td class=\"src\">      * &lt;b&gt;&amp;amp; &quot;q&quot; "
                      "\xEF\xBF\xBD\xEF\xBF\xBD\tend</td>"),
            std::string::npos)
      << page;
}

// Headless Chromium, each run with a profile folder of its own.
std::vector<std::string> chromium_argv(const std::string& chromium, const std::string& profile) {
  std::vector<std::string> argv{chromium,
                                "--headless",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + profile};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  return argv;
}

TEST_F(ReportToolsTest, HtmlRendersInChromiumWithTheTotals) {
  const std::string chromium = find_tool("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium not installed (Debian package chromium)";
  report("html", "html");
  const std::string index = "file://" + path("html/index.html");

  std::vector<std::string> shot = chromium_argv(chromium, path("profile-shot"));
  shot.push_back("--window-size=1200,900");
  shot.push_back("--screenshot=" + path("index.png"));
  shot.push_back(index);
  ProcessOutcome s = run_process(shot);
  ASSERT_EQ(s.status, 0) << s.output;
  const std::string png = read_file("index.png");
  ASSERT_GT(png.size(), 1000u) << s.output;
  EXPECT_EQ(png.substr(1, 3), "PNG");
  if (const char* keep = std::getenv("QBR_KEEP_SCREENSHOT")) {  // to look at it by hand
    fs::copy_file(path("index.png"), keep, fs::copy_options::overwrite_existing);
  }

  std::vector<std::string> dump = chromium_argv(chromium, path("profile-dom"));
  dump.push_back("--dump-dom");
  dump.push_back(index);
  ProcessOutcome d = run_process(dump);
  ASSERT_EQ(d.status, 0) << d.output;
  // The document as rendered: the totals, a row per source file and program.
  EXPECT_NE(d.output.find("<td id=\"total-lines\">72.2%</td><td>13 of 18 executed</td>"),
            std::string::npos)
      << d.output;
  EXPECT_NE(d.output.find("<td id=\"total-branches\">42.8%</td><td>3 of 7 taken</td>"),
            std::string::npos);
  EXPECT_NE(d.output.find("<td id=\"total-paragraphs\">60.0%</td><td>3 of 5 entered</td>"),
            std::string::npos);
  EXPECT_NE(d.output.find("(never run)"), std::string::npos);

  std::vector<std::string> page = chromium_argv(chromium, path("profile-page"));
  page.push_back("--dump-dom");
  page.push_back("file://" + path("html/files/0002-PAY.cob.html"));
  ProcessOutcome p = run_process(page);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_NE(p.output.find("<td id=\"total-lines\">84.6%</td><td>11 of 13 executed</td>"),
            std::string::npos)
      << p.output;
  EXPECT_NE(p.output.find("PAY.UNUSED-PARA"), std::string::npos);
}

}  // namespace
}  // namespace qb::qbr::testing

namespace qb::qbr::testing {
namespace {

// The demo's last step, as the demo calls it: both reports from the built tool.
TEST_F(ReportToolsTest, DemoSnippetWritesTheHtmlAndLcovReports) {
  ProcessOutcome o = run_process({"sh", std::string(QBR_EXAMPLES_DIR) + "/demo_reports.sh",
                                  QBR_BINARY, path("results.qbr"), path("demo"), path("maps")});
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(normalised(o.output),
            "\n---- Source-level coverage ----\n"
            "lines: 13 of 18 executed, 72.2%; branch arms: 3 of 7 taken, 42.8%; paragraphs: 3 "
            "of 5 entered, 60.0%\n"
            "HTML report:  @DIR@/demo/report/index.html\n"
            "LCOV file:    @DIR@/demo/ledger.info\n");
  EXPECT_TRUE(file_exists("demo/report/files/0002-PAY.cob.html"));
  EXPECT_NE(read_file("demo/ledger.info").find("SF:" + path("src/PAY.cob")), std::string::npos);
}

}  // namespace
}  // namespace qb::qbr::testing

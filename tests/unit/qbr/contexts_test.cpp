// Which test ran each line: two tests of PAY, each run into a results file of its own.
// The first takes the IF's THEN arm only, the second both arms (its ELSE runs line 12).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "report_support.h"

namespace qb::qbr::testing {
namespace {

namespace fs = std::filesystem;

class ContextsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
    run_pay("t1.qbr", path("bin/PAY.so"), 1);
    run_pay("t2.qbr", path("bin/PAY.so"), 2);
  }
  // The JSON report's line entry of PAY.cob.
  static nlohmann::json line_of(const nlohmann::json& report, int line) {
    for (const auto& f : report["files"]) {
      // The report's path is compared by its last part only, so the test does not depend on the
      // folder the application was made in.
      if (fs::path(f["path"].get<std::string>()).filename() != "PAY.cob") continue;
      for (const auto& l : f["lines"]) {
        if (l["line"] == line) return l;
      }
    }
    // A null value stands for a line without an entry. Looking up a member in it gives null again,
    // so a comparison with an array fails as an ordinary mismatch.
    return nullptr;
  }
};

TEST_F(ContextsTest, JsonListsPerLineAndArmTheTestsThatRanIt) {
  QbrOutcome o = qbr({"report", "--contexts", "--format", "json", "t1.qbr", "t2.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json report = nlohmann::json::parse(o.out);
  // Two strings in braces make a JSON array; nlohmann makes an object only when every element is
  // itself a pair starting with a string. Arrays compare in order, so this also fixes the contexts
  // to the order of the command line.
  EXPECT_EQ(report["contexts"], nlohmann::json({"t1.qbr", "t2.qbr"}));
  EXPECT_EQ(line_of(report, 10)["contexts"], nlohmann::json({"t1.qbr", "t2.qbr"}));
  EXPECT_EQ(line_of(report, 12)["contexts"], nlohmann::json({"t2.qbr"}));
  // A statement no test ran keeps its member with an empty array. json::array() is spelt out
  // because a default json value is null and would not compare equal.
  EXPECT_EQ(line_of(report, 24)["contexts"], nlohmann::json::array());
  // The counts are those of both files merged.
  EXPECT_EQ(line_of(report, 8)["count"], 3);
  const nlohmann::json* pay = nullptr;
  for (const auto& f : report["files"]) {
    if (fs::path(f["path"].get<std::string>()).filename() == "PAY.cob") pay = &f;
  }
  // These two are ASSERTs because the code below dereferences the pointer and takes element 0,
  // which must not happen on a null pointer or an empty array.
  ASSERT_NE(pay, nullptr);
  ASSERT_FALSE((*pay)["branches"].empty());
  const nlohmann::json& branch = (*pay)["branches"][0];
  ASSERT_EQ(branch["kind"], "IF");
  EXPECT_EQ(branch["arms"][0]["contexts"], nlohmann::json({"t1.qbr", "t2.qbr"}));
  EXPECT_EQ(branch["arms"][1]["contexts"], nlohmann::json({"t2.qbr"}));
  // Without --contexts nothing of it is there.
  const nlohmann::json plain =
      nlohmann::json::parse(qbr({"report", "--format", "json", "t1.qbr", "t2.qbr"}).out);
  EXPECT_FALSE(plain.contains("contexts"));
  EXPECT_FALSE(line_of(plain, 10).contains("contexts"));
  // LCOV stays as it is.
  EXPECT_EQ(qbr({"report", "--contexts", "t1.qbr", "t2.qbr"}).out,
            qbr({"report", "t1.qbr", "t2.qbr"}).out);
}

TEST_F(ContextsTest, NamedContextsAndTestsForALine) {
  const std::vector<std::string> named = {"report", "--context", "first=t1.qbr", "--context",
                                          "second=t2.qbr"};
  // Each call copies the named arguments before adding its own, so options of one case do not pile
  // up in the next.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = named;
    args.insert(args.end(), more.begin(), more.end());
    return qbr(args);
  };
  const nlohmann::json report = nlohmann::json::parse(with({"--format", "json"}).out);
  EXPECT_EQ(line_of(report, 12)["contexts"], nlohmann::json({"second"}));

  struct Case {
    const char* place;
    int status;
    const char* out;
    const char* err;
  };
  // Status 0 with empty output means the line holds a statement that no test ran; status 1 is for
  // a place that cannot be answered. The place may carry part of the path, as src/PAY.cob does.
  // err is searched for as a part of stderr, so an empty one matches whatever is there.
  const Case cases[] = {
      {"PAY.cob:10", 0, "first\nsecond\n", ""},    {"PAY.cob:12", 0, "second\n", ""},
      {"src/PAY.cob:24", 0, "", "no test ran"},    {"PAY.cob:1", 1, "", "holds no statement"},
      {"NONE.cob:1", 1, "", "no source NONE.cob"}, {"PAY.cob", 1, "", "write FILE:LINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    QbrOutcome o = with({"--tests-for", c.place});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.out, c.out);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
  QbrOutcome bad = qbr({"report", "--context", "noname", "t1.qbr"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("write NAME=FILE"), std::string::npos);
}

TEST_F(ContextsTest, HtmlShowsTheTestsOfALineOnHoverAndClick) {
  QbrOutcome o =
      qbr({"report", "--contexts", "--format", "html", "-o", "html", "t1.qbr", "t2.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string page;
  // The page's file name has more in it than the source's name, so the folder is searched. Without
  // a match the page stays empty and the expectations below fail.
  for (const auto& entry : fs::directory_iterator(path("html/files"))) {
    if (entry.path().filename().string().find("PAY.cob") != std::string::npos) {
      page = read_file("html/files/" + entry.path().filename().string());
    }
  }
  EXPECT_NE(page.find("<tr id=\"L12\" class=\"hit\" data-tests=\"t2.qbr\"><td class=\"ln\">12</td>"
                      "<td class=\"cnt\" title=\"Run by: t2.qbr\">"),
            std::string::npos)
      << page;
  // The character reference &#10; is a line feed inside the attribute, which puts each arm on its
  // own line.
  EXPECT_NE(page.find("data-arms=\"IF then: t1.qbr, t2.qbr&#10;IF else: t2.qbr\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<div id=\"tests\">"), std::string::npos);
}

// The box really shows the tests in a browser: Chromium runs the page's script for a link
// to line 12 (as a click on it does), and the page parses as HTML5.
TEST_F(ContextsTest, ChromiumShowsTheTestsOfALinkedLineAndThePageIsHtml5) {
  QbrOutcome o =
      qbr({"report", "--contexts", "--format", "html", "-o", "html", "t1.qbr", "t2.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string page = path("html/files/0001-PAY.cob.html");
  ASSERT_TRUE(fs::exists(page));
  // With no python3 at all the HTML5 check is left out and the test goes on to the browser.
  const std::string python =
      find_tool("/usr/bin/python3").empty() ? find_tool("python3") : "/usr/bin/python3";
  if (!python.empty()) {
    ProcessOutcome parsed =
        run_process({python, std::string(QBR_CHECKS_DIR) + "/check_html5.py", page});
    // Status 77 from the checker is not judged; any other status but 0 fails and shows the
    // checker's output.
    if (parsed.status != 77) {
      EXPECT_EQ(parsed.status, 0) << parsed.output;
    }
  }
  const std::string chromium = find_tool("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium not installed (Debian package chromium)";
  // The option --dump-dom prints the document after its script has run, not the file as written.
  // The profile lies in the test's own folder, apart from any profile of the user.
  std::vector<std::string> argv{chromium,
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--user-data-dir=" + path("profile"),
                                "--dump-dom",
                                "file://" + page + "?line=12"};
  // Chromium does not start as root with its sandbox on, as in many containers. The option goes in
  // after argv[0], the program itself.
  if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
  ProcessOutcome d = run_process(argv);
  ASSERT_EQ(d.status, 0) << d.output;
  // The box is filled and the row has gained the class picked, which the script does for line=12
  // in the address.
  EXPECT_NE(d.output.find("<div id=\"tests\">Line 12 run by: t2.qbr</div>"), std::string::npos)
      << d.output;
  EXPECT_NE(d.output.find("<tr id=\"L12\" class=\"hit picked\""), std::string::npos);
}

}  // namespace
}  // namespace qb::qbr::testing

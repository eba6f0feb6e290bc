// qbr report and annotate on a small application run twice: every format against its
// golden file. The application has counts, branch arms taken and not taken, a paragraph
// never entered, two programs in one module, a copybook whose lines belong to another
// source, and a module compiled but never run (its map found with --map-dir).
#include <gtest/gtest.h>

#include "report_support.h"
#include "support/temp_dir.h"

namespace qb::qbr::testing {
namespace {

class ReportGoldenTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
  }
};

TEST_F(ReportGoldenTest, EachFormatMatchesItsGoldenFile) {
  struct Case {
    const char* format;
    const char* golden;
  };
  const Case cases[] = {{"lcov", "app.info"},
                        {"cobertura", "app.cobertura.xml"},
                        {"sonar", "app.sonar.xml"},
                        {"json", "app.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QbrOutcome o = qbr({"report", "--format", c.format, "--map-dir", "maps", "results.qbr"});
    ASSERT_EQ(o.status, 0) << o.err;
    expect_golden(c.golden, o.out);
    // The totals go to the error output when the report takes the standard output.
    EXPECT_EQ(o.err,
              "lines: 13 of 18 executed, 72.2%; branch arms: 3 of 7 taken, 42.8%; paragraphs: "
              "3 of 5 entered, 60.0%\n");
  }
}

// Cobertura's time stamp is in milliseconds since 1970 (as the tools that write it and the
// dashboards that read it have it): the last run, 2026-12-22 11:30:45.
TEST_F(ReportGoldenTest, CoberturaTimeStampIsTheLastRunInMilliseconds) {
  QbrOutcome o = qbr({"report", "--format", "cobertura", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find(" timestamp=\"1797939045000\">"), std::string::npos) << o.out;
}

TEST_F(ReportGoldenTest, AnnotateMatchesItsGoldenFile) {
  QbrOutcome o = qbr({"annotate", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  expect_golden("app.annotate.txt", o.out);

  QbrOutcome one = qbr({"annotate", "--source", "PAYREC.cpy", "results.qbr"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(normalised(one.out),
            "        -:    0:Source:@DIR@/src/PAYREC.cpy\n"
            "        -:    0:Lines:2 of 2 executed, 100.0%\n"
            "        -:    0:Counts:executions (counts mode: PAY.so)\n"
            "        -:    1:      * Shared amount handling\n"
            "        3:    2:           ADD 1 TO WS-AMOUNT\n"
            "        3:    3:           DISPLAY WS-AMOUNT\n");

  QbrOutcome none = qbr({"annotate", "--source", "OTHER.cob", "results.qbr"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "qbr: no such source in the report: OTHER.cob\n");
}

TEST_F(ReportGoldenTest, HtmlPagesMatchTheirGoldenFiles) {
  QbrOutcome o =
      qbr({"report", "--format", "html", "-o", "html", "--map-dir", "maps", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "lines: 13 of 18 executed, 72.2%; branch arms: 3 of 7 taken, 42.8%; paragraphs: 3 "
            "of 5 entered, 60.0%\n");
  expect_golden("app.index.html", read_file("html/index.html"));
  expect_golden("app.PAY.cob.html", read_file("html/files/0002-PAY.cob.html"));
  EXPECT_TRUE(file_exists("html/files/0001-CALC.cob.html"));
  EXPECT_TRUE(file_exists("html/files/0003-PAYREC.cpy.html"));
}

}  // namespace
}  // namespace qb::qbr::testing

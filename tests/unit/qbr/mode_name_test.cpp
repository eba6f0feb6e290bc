// One mode, one name: a module compiled in hits mode registers with the results file's
// counts mode (2), and only its block map tells the two apart. Every output that can find
// the map says hits; the results file's own mode is shown as that.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report_support.h"

namespace qb::qbr::testing {
namespace {

class ModeNameTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
    qb::qbmap::BlockMap map = pay_map();
    map.mode = qb::qbmap::MarkerMode::HITS;
    std::string error;
    ASSERT_TRUE(qb::qbmap::write_map_file(path("bin/PAY.qbmap"), map, &error)) << error;
  }
};

TEST_F(ModeNameTest, EveryOutputSaysHitsForAHitsModeModule) {
  QbrOutcome show = qbr({"show", "results.qbr"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("  mode:           hits (compiled so, its block map says; results-file "
                          "mode 2, counts)\n"),
            std::string::npos)
      << show.out;

  QbrOutcome json = qbr({"export", "results.qbr"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json record = nlohmann::json::parse(json.out)["programs"][0];
  EXPECT_EQ(record["counting_mode"], "hits");
  EXPECT_EQ(record["results_mode"], "counts");
  EXPECT_EQ(record["mode"], 2);

  QbrOutcome csv = qbr({"export", "--format", "csv", "results.qbr"});
  EXPECT_NE(csv.out.find(",2,hits,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",counts\n"), std::string::npos) << csv.out;

  QbrOutcome report = qbr({"report", "--format", "json", "results.qbr"});
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(nlohmann::json::parse(report.out)["programs"][0]["mode"], "hits");
  QbrOutcome annotate = qbr({"annotate", "--source", "PAY.cob", "results.qbr"});
  EXPECT_NE(annotate.out.find(":Counts:runs in which it ran (hits mode: PAY.so)"),
            std::string::npos)
      << annotate.out;
}

TEST_F(ModeNameTest, WithoutItsMapTheResultsFileModeIsShownAsSuch) {
  std::filesystem::remove(path("bin/PAY.qbmap"));
  QbrOutcome show = qbr({"show", "results.qbr"});
  EXPECT_NE(show.out.find("  mode:           2 (counts)\n"), std::string::npos) << show.out;
  const nlohmann::json record =
      nlohmann::json::parse(qbr({"export", "results.qbr"}).out)["programs"][0];
  EXPECT_EQ(record["counting_mode"], "counts");
}

}  // namespace
}  // namespace qb::qbr::testing

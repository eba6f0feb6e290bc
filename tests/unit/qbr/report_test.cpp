// qbr report and annotate on the small application: maps missing or of another
// compilation, sources moved, results of several machines, programs never run, the
// thresholds and --strict, and coverage of the lines a git commit changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "report_support.h"

namespace qb::qbr::testing {
namespace {

namespace fs = std::filesystem;
using qb::qbmap::BlockMap;

// PAY's 15 lines plus CALC's 3 make 18, and CALC adds two arms and one paragraph, none of them
// hit. Percentages are cut, not rounded: 3 of 7 is 42.857 and prints as 42.8%.
const char* const kAllTotals =
    "lines: 13 of 18 executed, 72.2%; branch arms: 3 of 7 taken, 42.8%; paragraphs: 3 of 5 "
    "entered, 60.0%\n";
// The two lines not executed are 21 (WHEN 20) and 24 (UNUSED-PARA), and 13 of 15 is cut to 86.6%.
// The arms not taken are WHEN 20 and the implicit OTHER.
const char* const kPayTotals =  // PAY.so alone: CALC's map is not searched for
    "lines: 13 of 15 executed, 86.6%; branch arms: 3 of 5 taken, 60.0%; paragraphs: 3 of 4 "
    "entered, 75.0%\n";

class ReportCommandTest : public ReportTest {
 public:
  void SetUp() override {
    ReportTest::SetUp();
    make_application();
  }
  // The source files a JSON report names, in its order.
  std::vector<std::string> json_files(const std::string& json) {
    std::vector<std::string> files;
    const nlohmann::json report = nlohmann::json::parse(json);
    for (const auto& f : report["files"]) {
      files.push_back(normalised(f["path"].get<std::string>()));
    }
    return files;
  }
  static std::set<std::string> as_set(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
  }
  void write_map(const std::string& name, const BlockMap& map) {
    std::string error;
    ASSERT_TRUE(qb::qbmap::write_map_file(path(name), map, &error)) << error;
  }
};

// An entry without any map of its module is left out; when that leaves nothing at all,
// every format says nothing could be measured and the report fails, since a figure of
// "0 of 0, 100%" would pass any gate.
TEST_F(ReportCommandTest, AnEntryWithoutAnyMapIsLeftOutAndNothingMeasuredFails) {
  struct Case {
    const char* name;
    void (*spoil)(ReportCommandTest&);
    const char* message;
  };
  const Case cases[] = {
      {"missing", [](ReportCommandTest& t) { fs::remove(t.path("bin/PAY.qbmap")); },
       "qbr: PAY.so (time stamp 20261222090000): no block map at @DIR@/bin/PAY.qbmap; left out\n"},
      {"other block count",
       [](ReportCommandTest& t) {
         BlockMap map = t.pay_map();
         map.blocks.pop_back();
         map.item_count = 9;
         map.paragraphs.pop_back();
         map.programs.pop_back();
         t.write_map("bin/PAY.qbmap", map);
       },
       "qbr: PAY.so (time stamp 20261222090000): the block map @DIR@/bin/PAY.qbmap has 9 "
       "blocks but the entry 10 items; left out\n"},
      {"unreadable", [](ReportCommandTest& t) { t.write_file("bin/PAY.qbmap", "{\"format\":"); },
       nullptr},
  };
  const std::string nothing =
      "nothing could be measured: no results entry was matched with a block map, and no map "
      "of a program that never ran was found\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qb::qbmap::write_map_file(path("bin/PAY.qbmap"), pay_map(), nullptr));
    c.spoil(*this);
    QbrOutcome o = qbr({"report", "--format", "lcov", "-o", "out.info", "results.qbr"});
    EXPECT_EQ(o.status, 3) << o.err;
    if (c.message) {
      EXPECT_EQ(normalised(o.err), c.message);
    } else {
      EXPECT_NE(o.err.find("bin/PAY.qbmap: "), std::string::npos) << o.err;
      EXPECT_NE(normalised(o.err).find("): no readable block map at @DIR@/bin/PAY.qbmap; left out"),
                std::string::npos)
          << o.err;
    }
    // Nothing is reported against the wrong source: PAY is not in the report at all.
    EXPECT_EQ(read_file("out.info"), "");
    EXPECT_EQ(o.out, nothing);
    // Every format says so, and the index names the module and why.
    QbrOutcome json = qbr({"report", "--format", "json", "results.qbr"});
    EXPECT_EQ(json.status, 3);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["measured"], false);
    EXPECT_EQ(report["note"].get<std::string>() + "\n", nothing);
    ASSERT_EQ(report["modules_not_counted"].size(), 1u);
    EXPECT_EQ(report["modules_not_counted"][0]["module"], "PAY.so");
    EXPECT_EQ(report["modules_not_counted"][0]["status"], "left out");
    for (const char* format : {"cobertura", "sonar"}) {
      QbrOutcome xml = qbr({"report", "--format", format, "results.qbr"});
      EXPECT_EQ(xml.status, 3);
      EXPECT_NE(xml.out.find("<!-- nothing could be measured"), std::string::npos) << xml.out;
    }
    QbrOutcome html = qbr({"report", "--format", "html", "-o", "html", "results.qbr"});
    EXPECT_EQ(html.status, 3);
    const std::string index = read_file("html/index.html");
    EXPECT_NE(index.find("id=\"nothing-measured\""), std::string::npos);
    EXPECT_NE(index.find("<tr><td>PAY.so</td><td>left out</td>"), std::string::npos) << index;
    QbrOutcome annotate = qbr({"annotate", "results.qbr"});
    EXPECT_EQ(annotate.status, 3);

    // A gate does not pass either.
    QbrOutcome gate =
        qbr({"report", "--format", "lcov", "-o", "out.info", "--fail-under", "0", "results.qbr"});
    EXPECT_EQ(gate.status, 3);

    fs::remove(path("out.info"));
    QbrOutcome strict =
        qbr({"report", "--strict", "--format", "lcov", "-o", "out.info", "results.qbr"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("could not be used (--strict); nothing written\n"), std::string::npos)
        << strict.err;
    EXPECT_FALSE(file_exists("out.info"));
  }
}

// A module recompiled after the tests ran: its runs cannot be placed on the new map's
// lines, but the module must not vanish from the totals. Its current map counts as never
// run, the gate sees it, and the index says why.
TEST_F(ReportCommandTest, AModuleRecompiledAfterItsRunsCountsAsNeverRun) {
  BlockMap rebuilt = pay_map();
  rebuilt.timestamp = "20261223100000";
  write_map("bin/PAY.qbmap", rebuilt);
  QbrOutcome o = qbr({"report", "--format", "json", "--fail-under", "50", "results.qbr"});
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_EQ(normalised(o.err),
            "qbr: PAY.so (time stamp 20261222090000): the block map @DIR@/bin/PAY.qbmap is of "
            "another compilation (time stamp 20261223100000); its runs are left out and the "
            "module counts as never run\n"
            "qbr: runs of other compilations are left out: --latest leaves them out without a "
            "word, and qbr prune --keep-latest removes them from the results file\n"
            "qbr: none of the 1 entry of the results matched a block map, so only programs that "
            "never ran are counted: are the results file and the maps of the same application "
            "and build?\n"
            "lines: 0 of 15 executed, 0.0%; branch arms: 0 of 5 taken, 0.0%; paragraphs: 0 of 4 "
            "entered, 0.0%\n"
            "qbr: line coverage 0.0% is below the required 50%\n");
  const nlohmann::json report = nlohmann::json::parse(o.out);
  ASSERT_EQ(report["programs"].size(), 2u);
  EXPECT_EQ(report["programs"][0]["ran"], false);
  ASSERT_EQ(report["modules_not_counted"].size(), 1u);
  EXPECT_EQ(report["modules_not_counted"][0]["status"], "counted as never run");
  EXPECT_EQ(report["modules_not_counted"][0]["why"],
            "its runs are of another compilation (time stamp 20261222090000, the map's "
            "20261223100000); counted as never run");
  QbrOutcome html = qbr({"report", "--format", "html", "-o", "html", "results.qbr"});
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_NE(read_file("html/index.html").find("<tr><td>PAY.so</td><td>counted as never run</td>"),
            std::string::npos);
  // --strict still refuses an entry it cannot place.
  EXPECT_EQ(qbr({"report", "--strict", "results.qbr"}).status, 1);
}

// The run-time records the path of a module in a folder with blanks in quotes; its map is
// still the one beside the module.
TEST_F(ReportCommandTest, AModuleInAFolderWithBlanksFindsTheMapBesideIt) {
  // Only the map is copied into the new folder, so it has to be found from the quoted path the
  // entry records.
  fs::create_directories(path("bin dir"));
  fs::copy_file(path("bin/PAY.qbmap"), path("bin dir/PAY.qbmap"));
  run_pay("blank.qbr", "\"" + path("bin dir/PAY.so") + "\"", 1);
  run_pay("blank.qbr", "\"" + path("bin dir/PAY.so") + "\"", 2);
  QbrOutcome o = qbr({"report", "--strict", "blank.qbr"});
  EXPECT_EQ(o.status, 0) << o.err;
  // Standard error holds the totals and nothing else, so no entry was left out, and both runs were
  // counted.
  EXPECT_EQ(o.err, kPayTotals);
}

TEST_F(ReportCommandTest, LatestLeavesOlderCompilationsOutQuietly) {
  // An older build of PAY ran into the same file before the current one.
  set_time(8, 0);
  configure({"RESULT results.qbr ACCUMULATE"});
  run_programs({{path("bin/PAY.so"), collector::MODE_COUNTS, 8, {{1, 1}}, 1, "20261201000000"}});
  QbrOutcome all = qbr({"report", "--format", "json", "results.qbr"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(normalised(all.err),
            "qbr: PAY.so (time stamp 20261201000000): the block map @DIR@/bin/PAY.qbmap is of "
            "another compilation (time stamp 20261222090000); left out\n"
            "qbr: runs of other compilations are left out: --latest leaves them out without a "
            "word, and qbr prune --keep-latest removes them from the results file\n" +
                std::string(kPayTotals));
  QbrOutcome latest = qbr({"report", "--latest", "--strict", "--format", "json", "results.qbr"});
  ASSERT_EQ(latest.status, 0) << latest.err;
  EXPECT_EQ(latest.err, kPayTotals);
  EXPECT_EQ(latest.out, qbr({"report", "--format", "json", "results.qbr"}).out);
}

// Another application's results over this one's maps: no entry matches, and the figure
// would be only the never-run maps' 0%. The report says what is likely wrong.
TEST_F(ReportCommandTest, ResultsMatchingNoMapSayWhy) {
  configure({"RESULT other.qbr"});
  run_programs({{path("bin/OTHER.so"), collector::MODE_COUNTS, 2, {{1, 1}}, 1, PAY_TIMESTAMP}});
  QbrOutcome o = qbr({"report", "--map-dir", "maps", "other.qbr"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("qbr: none of the 1 entry of the results matched a block map, so only "
                       "programs that never ran are counted"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(qbr({"report", "--map-dir", "maps", "results.qbr"}).err.find("none of the"),
            std::string::npos);
}

TEST_F(ReportCommandTest, StrictRefusesADamagedResultsFile) {
  configure({"RESULT two.qbr"});
  // (The run writes its programs in the reverse order of their first entries.)
  run_programs({{path("bin/OTHER.so"), collector::MODE_COUNTS, 2, {{1, 1}}},
                {path("bin/PAY.so"), collector::MODE_COUNTS, 10, {{1, 1}}, 1, PAY_TIMESTAMP}});
  std::vector<uint8_t> bytes = read_bytes("two.qbr");
  // The second entry (OTHER's) claims a length below its record's: a salvage keeps PAY's.
  const size_t second = 22 + load_be32(bytes, 22 + collector::PR_ALLOC_SIZE);
  store_be32(bytes, second + collector::PR_ALLOC_SIZE, 12);
  // Building the string from two iterators keeps zero bytes, which a C string would end at.
  write_file("cut.qbr", std::string(bytes.begin(), bytes.end()));
  QbrOutcome strict = qbr({"report", "--strict", "--format", "json", "cut.qbr"});
  EXPECT_EQ(strict.status, 1);
  // rfind with position 0 tests for a prefix, so the wording after the file name is left open. The
  // salvage below starts with "warning:", the strict refusal does not.
  EXPECT_EQ(strict.err.rfind("qbr: cut.qbr: ", 0), 0u) << strict.err;
  EXPECT_EQ(strict.out, "");
  QbrOutcome salvaged = qbr({"report", "--format", "json", "cut.qbr"});
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  EXPECT_EQ(salvaged.err.rfind("qbr: warning: cut.qbr: ", 0), 0u) << salvaged.err;
  // Both sources of PAY are listed although only block 1 ran: the files come from the map, not
  // from the hits.
  EXPECT_EQ(json_files(salvaged.out),
            (std::vector<std::string>{"@DIR@/src/PAY.cob", "@DIR@/src/PAYREC.cpy"}))
      << salvaged.err;
}

TEST_F(ReportCommandTest, StrictPassesWhenEveryEntryHasItsMap) {
  QbrOutcome o = qbr({"report", "--strict", "--format", "json", "-o", "r.json", "results.qbr"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, kPayTotals);
}

TEST_F(ReportCommandTest, MovedSourcesAreFoundThroughSourceRootAndStripPrefix) {
  fs::create_directories(path("checkout"));
  // The map keeps the old paths under src/, so from here on no recorded source exists where the
  // map says.
  fs::rename(path("src"), path("checkout/app"));
  const std::string moved_pay = "@DIR@/checkout/app/PAY.cob";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      // The folder all recorded sources share is replaced.
      {{"--source-root", path("checkout/app")}, {moved_pay, "@DIR@/checkout/app/PAYREC.cpy"}},
      {{"--strip-prefix", path("src"), "--source-root", path("checkout/app")},
       {moved_pay, "@DIR@/checkout/app/PAYREC.cpy"}},
      // A trailing slash on the prefix changes nothing; without a root the path is relative.
      {{"--strip-prefix", path("") + "/"}, {"src/PAY.cob", "src/PAYREC.cpy"}},
      // A prefix that does not lead the path leaves it alone.
      {{"--strip-prefix", "/elsewhere"}, {"@DIR@/src/PAY.cob", "@DIR@/src/PAYREC.cpy"}},
  };
  for (const Case& c : cases) {
    // Names the case by its second option, so each case needs at least two.
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> args{"report", "--format", "json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("results.qbr");
    QbrOutcome o = qbr(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(json_files(o.out), c.files) << o.err;
  }
  // Sources that share no folder but the root cannot be moved by --source-root alone.
  BlockMap scattered = pay_map();
  // Now the two recorded paths have only the root folder in common, and there is no shared folder
  // for --source-root to replace.
  scattered.sources[1] = "/usr/share/copybooks/PAYREC.cpy";
  write_map("bin/PAY.qbmap", scattered);
  QbrOutcome alone =
      qbr({"report", "--format", "json", "--source-root", path("checkout/app"), "results.qbr"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err.rfind("qbr: --source-root: the recorded sources share no folder, so "
                            "nothing is moved; say with --strip-prefix",
                            0),
            0u)
      << alone.err;
  // JSON names the sources without needing their text, so the report succeeds with paths at which
  // nothing was found.
  EXPECT_EQ(as_set(json_files(alone.out)),
            (std::set<std::string>{"@DIR@/src/PAY.cob", "/usr/share/copybooks/PAYREC.cpy"}));
  // With a prefix given, only the paths it leads are moved: PAY.cob goes to the new folder and the
  // copybook keeps its path.
  QbrOutcome told = qbr({"report", "--format", "json", "--source-root", path("checkout/app"),
                         "--strip-prefix", path("src"), "results.qbr"});
  ASSERT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(
      as_set(json_files(told.out)),
      (std::set<std::string>{"@DIR@/checkout/app/PAY.cob", "/usr/share/copybooks/PAYREC.cpy"}));
  // The annotate call below gives --source-root alone, which works only while both sources share
  // src/ again.
  write_map("bin/PAY.qbmap", pay_map());

  // Annotate finds the text there, and says so when it cannot.
  QbrOutcome found = qbr(
      {"annotate", "--source-root", path("checkout/app"), "--source", "PAYREC.cpy", "results.qbr"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.err, "");
  // The copybook's lines belong to block 4, which ran once in run 1 and twice in run 2.
  EXPECT_NE(found.out.find("        3:    2:           ADD 1 TO WS-AMOUNT\n"), std::string::npos)
      << found.out;
  QbrOutcome lost = qbr({"annotate", "--source", "PAYREC.cpy", "results.qbr"});
  ASSERT_EQ(lost.status, 0) << lost.err;
  EXPECT_EQ(normalised(lost.err), "qbr: @DIR@/src/PAYREC.cpy: source not found, counts alone\n");
  EXPECT_EQ(normalised(lost.out),
            "        -:    0:Source:@DIR@/src/PAYREC.cpy\n"
            "        -:    0:Lines:2 of 2 executed, 100.0%\n"
            "        -:    0:Counts:executions (counts mode: PAY.so)\n"
            "        -:    0:Source text not found\n"
            "        3:    2:\n"
            "        3:    3:\n");
  QbrOutcome html = qbr({"report", "--format", "html", "-o", "html", "results.qbr"});
  ASSERT_EQ(html.status, 0) << html.err;
  // A search instead of a full comparison, since this report covers both sources and its other
  // messages are not of interest here.
  EXPECT_NE(normalised(html.err).find(
                "qbr: @DIR@/src/PAY.cob: source not found, its page shows the counts alone\n"),
            std::string::npos)
      << html.err;
}

// A folder where a source was is no source text: it is said, as for a missing source.
TEST_F(ReportCommandTest, AFolderWhereTheSourceWasIsNotReadAsAnEmptySource) {
  fs::remove(path("src/PAYREC.cpy"));
  // On Linux a folder can be opened for reading like a file and then yields no text, so a
  // successful open does not prove that there is a source.
  fs::create_directories(path("src/PAYREC.cpy"));
  QbrOutcome o = qbr({"annotate", "--source", "PAYREC.cpy", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(normalised(o.err), "qbr: @DIR@/src/PAYREC.cpy: source not found, counts alone\n");
  EXPECT_NE(o.out.find(":Source text not found\n"), std::string::npos) << o.out;
}

TEST_F(ReportCommandTest, ResultsOfSeveralMachinesAreMergedBeforeTheReport) {
  // The same build installed in two places, one run on each machine; the maps were copied
  // into one folder.
  run_pay("machine-a.qbr", "/opt/a/bin/PAY.so", 1);
  run_pay("machine-b.qbr", "/srv/b/bin/PAY.so", 2);
  fs::copy_file(path("bin/PAY.qbmap"), path("maps/PAY.qbmap"));

  QbrOutcome merged =
      qbr({"report", "--format", "lcov", "--map-dir", "maps", "machine-b.qbr", "machine-a.qbr"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, kAllTotals);
  QbrOutcome local = qbr({"report", "--format", "lcov", "--map-dir", "maps", "results.qbr"});
  ASSERT_EQ(local.status, 0) << local.err;
  // The same as the two runs accumulated in one place (but for the test's name, taken from
  // the first results file).
  EXPECT_EQ(merged.out, std::regex_replace(local.out, std::regex("TN:results"), "TN:machine_b"));

  // Without the copied maps, the recorded places have none.
  // Nothing could be measured, which is never full coverage.
  QbrOutcome lost = qbr({"report", "--format", "lcov", "machine-a.qbr", "machine-b.qbr"});
  EXPECT_EQ(lost.status, 3);
  EXPECT_EQ(lost.err,
            "qbr: PAY.so (time stamp 20261222090000): no block map at /srv/b/bin/PAY.qbmap; left "
            "out\nnothing could be measured: no results entry was matched with a block map, and "
            "no map of a program that never ran was found\n");
}

TEST_F(ReportCommandTest, ProgramsNeverRunCountFromMapDirAndMapsFrom) {
  // The comment line and the blank line must be passed over and not taken for names of maps.
  write_file("maps.txt", "# built maps\n" + path("maps/CALC.qbmap") + "\n\n");
  fs::copy_file(path("bin/PAY.qbmap"), path("maps/PAY.qbmap"));  // also found for its entry
  // In the third way CALC's map is in the list and also lies below the folder given, so it may
  // turn up twice and must still count once.
  const std::vector<std::vector<std::string>> ways = {
      {"--map-dir", "maps"},
      {"--maps-from", "maps.txt"},
      {"--map-dir", ".", "--maps-from", "maps.txt"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way[0]);
    std::vector<std::string> args{"report", "--format", "json"};
    args.insert(args.end(), way.begin(), way.end());
    args.push_back("results.qbr");
    QbrOutcome o = qbr(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, kAllTotals);  // each map once, however often it is found
    auto json = nlohmann::json::parse(o.out);
    ASSERT_EQ(json["programs"].size(), 3u);
    EXPECT_EQ(json["programs"][0]["program"], "CALC");
    EXPECT_EQ(json["programs"][0]["ran"], false);
    EXPECT_EQ(json["programs"][0]["totals"]["lines"], 3);
    EXPECT_EQ(json["programs"][0]["totals"]["lines_hit"], 0);
    EXPECT_EQ(json["programs"][1]["ran"], true);
  }
  // A list that cannot be read or a folder that does not exist ends the command with status 1. A
  // map that is listed but gone, as in stale.txt below, gives only a message, and the report goes
  // on with status 0.
  QbrOutcome missing = qbr({"report", "--maps-from", "nothing.txt", "results.qbr"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qbr: nothing.txt: cannot be read (--maps-from)\n");
  QbrOutcome no_dir = qbr({"report", "--map-dir", "nowhere", "results.qbr"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err, "qbr: nowhere: not a folder (--map-dir)\n");
  write_file("stale.txt", path("maps/GONE.qbmap") + "\n");
  QbrOutcome stale = qbr({"report", "--maps-from", "stale.txt", "results.qbr"});
  EXPECT_EQ(stale.status, 0);
  EXPECT_EQ(normalised(stale.err),
            "qbr: stale.txt: @DIR@/maps/GONE.qbmap: no such map\n" + std::string(kPayTotals));
}

// A count is executions, runs in which the line ran, or ran or not, by the mode the module
// was compiled in and what its entry kept; every output people read says which, per module,
// and JSON names the mode per program.
TEST_F(ReportCommandTest, EveryOutputSaysWhatACountIsPerModule) {
  using qb::qbmap::MarkerMode;
  struct Case {
    MarkerMode map_mode;
    uint8_t entry_mode;
    const char* mode;
    const char* meaning;
    const char* legend;
  };
  const char* const hits_and_bits = "hits = runs in which it ran; bits = ran (1) or not (0).";
  const Case cases[] = {
      {MarkerMode::COUNTS, collector::MODE_COUNTS, "counts", "executions",
       "counts = executions; hits = runs in which it ran."},
      {MarkerMode::HITS, collector::MODE_COUNTS, "hits", "runs in which it ran",
       "hits = runs in which it ran."},
      {MarkerMode::BITS, collector::MODE_BIT_MAP, "bits", "ran (1) or not (0)", hits_and_bits},
      // Counts compiled in, but the entry kept only whether each block ran.
      {MarkerMode::COUNTS, collector::MODE_BIT_MAP, "bits", "ran (1) or not (0)", hits_and_bits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + std::string(" from map mode ") + marker_mode_name(c.map_mode));
    BlockMap map = pay_map();
    map.mode = c.map_mode;
    write_map("bin/PAY.qbmap", map);
    fs::remove(path("modes.qbr"));
    configure({"RESULT modes.qbr ACCUMULATE"});
    run_programs({{path("bin/PAY.so"), c.entry_mode, 10, {{1, 1}, {2, 1}}, 1, PAY_TIMESTAMP}});
    const std::string pay_note = std::string(c.meaning) + " (" + c.mode + " mode: PAY.so)";

    QbrOutcome json = qbr({"report", "--format", "json", "--map-dir", "maps", "modes.qbr"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::map<std::string, std::string> modes;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    for (const auto& p : report["programs"]) {
      modes[p["program"].get<std::string>()] = p["mode"].get<std::string>();
    }
    EXPECT_EQ(modes, (std::map<std::string, std::string>{
                         {"CALC", "hits"}, {"PAY", c.mode}, {"PAYSUB", c.mode}}));

    QbrOutcome annotate = qbr({"annotate", "--map-dir", "maps", "modes.qbr"});
    ASSERT_EQ(annotate.status, 0) << annotate.err;
    EXPECT_NE(annotate.out.find("Source:" + path("src/PAY.cob") + "\n" + "        -:    0:Lines:"),
              std::string::npos);
    EXPECT_NE(annotate.out.find("        -:    0:Counts:" + pay_note + "\n"), std::string::npos)
        << annotate.out;
    EXPECT_NE(
        annotate.out.find("        -:    0:Counts:runs in which it ran (hits mode: CALC.so)\n"),
        std::string::npos)
        << annotate.out;

    fs::remove_all(path("html"));
    QbrOutcome html =
        qbr({"report", "--format", "html", "-o", "html", "--map-dir", "maps", "modes.qbr"});
    ASSERT_EQ(html.status, 0) << html.err;
    std::string page;
    for (const auto& entry : fs::directory_iterator(path("html/files"))) {
      if (entry.path().filename().string().ends_with("-PAY.cob.html")) {
        page = read_file("html/files/" + entry.path().filename().string());
      }
    }
    EXPECT_NE(page.find("<p class=\"sub\" id=\"counts\">Counts: " + pay_note + "</p>"),
              std::string::npos)
        << page;
    const std::string index = read_file("html/index.html");
    EXPECT_NE(index.find("<td title=\"" + std::string(c.meaning) + "\">" + c.mode + "</td></tr>"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("<td title=\"runs in which it ran\">hits</td></tr>"), std::string::npos);
    // Under the program table, what each mode there means (CALC is compiled in hits mode).
    EXPECT_NE(index.find("<p class=\"sub\" id=\"counts\">Counts column: " + std::string(c.legend) +
                         "</p>"),
              std::string::npos)
        << index;
  }
}

// Status 2 means that a threshold was missed, status 1 that the command was refused. Both
// thresholds are checked even when the first one fails, so two messages can appear.
TEST_F(ReportCommandTest, ThresholdsOnLinesAndBranchesGiveStatusTwo) {
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* message;
  };
  // The comparison is finer than the printed figure. 13 of 18 is 72.22 when cut to hundredths, so
  // 72.2 passes and 72.23 fails, though both would print as 72.2%. 3 of 7 is 42.85 and just meets
  // that threshold.
  const Case cases[] = {
      {{"--fail-under", "72.2"}, 0, ""},
      {{"--fail-under", "72.23"}, 2, "qbr: line coverage 72.2% is below the required 72.23%\n"},
      {{"--fail-under-branches", "42.85"}, 0, ""},
      {{"--fail-under-branches", "50"},
       2,
       "qbr: branch coverage 42.8% is below the required 50%\n"},
      {{"--fail-under", "80", "--fail-under-branches", "50"},
       2,
       "qbr: line coverage 72.2% is below the required 80%\n"
       "qbr: branch coverage 42.8% is below the required 50%\n"},
      {{"--fail-under", "101"}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    // With -o the totals go to standard output, which leaves the threshold messages alone on
    // standard error. --map-dir brings in CALC, on which the 72.2% depends.
    std::vector<std::string> args{"report", "-o", "r.info", "--map-dir", "maps"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("results.qbr");
    QbrOutcome o = qbr(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.message) {
      EXPECT_EQ(o.err, c.message);
      EXPECT_EQ(o.out, kAllTotals);
    }
  }
}

TEST_F(ReportCommandTest, BadUsageIsRefused) {
  QbrOutcome html = qbr({"report", "--format", "html", "results.qbr"});
  EXPECT_EQ(html.status, 1);
  EXPECT_EQ(html.err, "qbr: the html format writes a folder: give it with -o\n");
  QbrOutcome format = qbr({"report", "--format", "pdf", "results.qbr"});
  EXPECT_EQ(format.status, 1);
  // A COBOL source given as the results file stands for any file of another format.
  QbrOutcome damaged = qbr({"report", "src/PAY.cob"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err.rfind("qbr: src/PAY.cob: ", 0), 0u) << damaged.err;
}

// A throwaway repository holding the sources: one commit as built, a second that changes
// three lines (one executed, one never executed, one with no statement).
class ChangedLinesTest : public ReportCommandTest {
 protected:
  // Runs git in src/, which is the repository, with a name and address of its own and signing off,
  // so that a commit does not depend on the configuration of the user running the tests.
  void git(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git",
                                  "-C",
                                  path("src"),
                                  "-c",
                                  "user.name=qbr test",
                                  "-c",
                                  "user.email=qbr@example.invalid",
                                  "-c",
                                  "commit.gpgsign=false"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOutcome o = run_process(argv);
    ASSERT_EQ(o.status, 0) << o.output;
  }
  void SetUp() override {
    ReportCommandTest::SetUp();
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body as well.
    if (find_tool("git").empty()) GTEST_SKIP() << "git not installed";
    git({"init", "-q"});
    git({"add", "."});
    git({"commit", "-q", "-m", "as built"});
    std::string pay = read_file("src/PAY.cob");
    // Replaces the first occurrence and fails if there is none. The replacements keep the number
    // of lines, so the map and the results recorded before the edit still fit the new text.
    auto change = [&](const std::string& from, const std::string& to) {
      size_t at = pay.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      pay.replace(at, from.size(), to);
    };
    change("DISPLAY \"BIG\"", "DISPLAY \"LARGE\"");             // line 10, ran twice
    change("           ELSE\n", "           ELSE *> small\n");  // line 11, no statement
    change("WHEN 20 DISPLAY", "WHEN 30 DISPLAY");               // line 21, never ran
    write_file("src/PAY.cob", pay);
    git({"commit", "-q", "-a", "-m", "three lines"});
  }
};

TEST_F(ChangedLinesTest, EveryFormatAndTheTotalsKeepOnlyTheChangedLines) {
  QbrOutcome lcov =
      qbr({"report", "--changed-since", "HEAD~1", "--map-dir", "maps", "results.qbr"});
  ASSERT_EQ(lcov.status, 0) << lcov.err;
  EXPECT_EQ(lcov.err,
            "changed since HEAD~1: lines: 1 of 2 executed, 50.0%; branch arms: 0 of 0 taken, "
            "n/a; paragraphs: 2 of 2 entered, 100.0%\n");
  EXPECT_EQ(normalised(lcov.out),
            "TN:results\nSF:@DIR@/src/PAY.cob\nFN:7,PAY.MAIN-PARA\nFN:18,PAY.CHECK-PARA\n"
            "FNDA:3,PAY.MAIN-PARA\nFNDA:3,PAY.CHECK-PARA\nFNF:2\nFNH:2\nBRF:0\nBRH:0\n"
            "DA:10,2\nDA:21,0\nLF:2\nLH:1\nend_of_record\n");

  QbrOutcome sonar =
      qbr({"report", "--format", "sonar", "--changed-since", "HEAD~1", "results.qbr"});
  ASSERT_EQ(sonar.status, 0) << sonar.err;
  EXPECT_EQ(normalised(sonar.out),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<coverage version=\"1\">\n"
            "  <file path=\"@DIR@/src/PAY.cob\">\n"
            "    <lineToCover lineNumber=\"10\" covered=\"true\"/>\n"
            "    <lineToCover lineNumber=\"21\" covered=\"false\"/>\n"
            "  </file>\n</coverage>\n");

  QbrOutcome annotate = qbr({"annotate", "--changed-since", "HEAD~1", "results.qbr"});
  ASSERT_EQ(annotate.status, 0) << annotate.err;
  EXPECT_NE(annotate.out.find("        2:   10:               DISPLAY \"LARGE\"\n"),
            std::string::npos)
      << annotate.out;
  EXPECT_NE(annotate.out.find("        -:    8:           MOVE 10 TO WS-AMOUNT\n"),
            std::string::npos)
      << annotate.out;  // not changed: no count
  // Only the changed lines (10, 11, 21) and three lines around each.
  EXPECT_EQ(annotate.out.find(":    6:"), std::string::npos) << annotate.out;
  EXPECT_NE(annotate.out.find(":    7:"), std::string::npos);
  EXPECT_NE(annotate.out.find(":   14:"), std::string::npos);
  EXPECT_EQ(annotate.out.find(":   16:"), std::string::npos);
  EXPECT_NE(annotate.out.find(":   14:           PERFORM CHECK-PARA\n            ...\n"),
            std::string::npos)
      << annotate.out;
  EXPECT_NE(annotate.out.find(":   24:"), std::string::npos);
}

// A source renamed since the revision counts only the lines changed in it, whatever the
// repository's configuration says about finding renames.
TEST_F(ChangedLinesTest, ARenamedSourceCountsOnlyItsChangedLines) {
  // With renames switched off, git would show PAY.cob as a new file, and all its lines would count
  // as changed.
  git({"config", "diff.renames", "false"});
  git({"mv", "PAY.cob", "OLDPAY.cob"});
  git({"commit", "-q", "-m", "old name"});
  // The commit before this one knows the source only as OLDPAY.cob, so HEAD~1 has no file under
  // the name the map records.
  git({"mv", "OLDPAY.cob", "PAY.cob"});
  std::string pay = read_file("src/PAY.cob");
  const size_t at = pay.find("MOVE 10 TO WS-AMOUNT");  // line 8, ran three times
  ASSERT_NE(at, std::string::npos);
  // "MOVE 10" and its replacement are both 7 characters long, so nothing else on the line moves.
  pay.replace(at, 7, "MOVE 11");
  write_file("src/PAY.cob", pay);
  git({"commit", "-q", "-a", "-m", "renamed back, one line changed"});
  QbrOutcome o = qbr({"report", "--changed-since", "HEAD~1", "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("DA:8,3\nLF:1\nLH:1\n"), std::string::npos) << o.out;
}

// A source not yet added to git is all new: every line of it counts as changed.
TEST_F(ChangedLinesTest, EveryLineOfASourceGitDoesNotTrackIsChanged) {
  // --cached takes the file out of git but leaves it on disk, where the report still finds it.
  git({"rm", "-q", "--cached", "CALC.cob"});
  git({"commit", "-q", "-m", "CALC not tracked"});
  QbrOutcome o = qbr({"report", "--format", "json", "--changed-since", "HEAD", "--map-dir", "maps",
                      "results.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  // PAY.cob and PAYREC.cpy equal the last commit, so the untracked source is the only one left.
  EXPECT_EQ(json_files(o.out), std::vector<std::string>{"@DIR@/src/CALC.cob"});
  EXPECT_EQ(o.err,
            "changed since HEAD: lines: 0 of 3 executed, 0.0%; branch arms: 0 of 2 taken, 0.0%; "
            "paragraphs: 0 of 1 entered, 0.0%\n");
}

// The changed lines do not depend on how the repository asks git to write a diff: the
// prefixes of its file names, or hunks fused across unchanged lines.
TEST_F(ChangedLinesTest, TheRepositorysDiffSettingsChangeNothing) {
  const std::pair<const char*, const char*> settings[] = {
      {"diff.mnemonicPrefix", "true"}, {"diff.noprefix", "true"}, {"diff.interHunkContext", "20"}};
  for (const auto& [setting, value] : settings) {
    SCOPED_TRACE(setting);
    git({"config", setting, value});
    QbrOutcome o = qbr({"report", "--changed-since", "HEAD~1", "results.qbr"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("DA:10,2\nDA:21,0\nLF:2\nLH:1\n"), std::string::npos) << o.out;
    // Takes the setting back so that the next one is tried on its own.
    git({"config", "--unset", setting});
  }
}

TEST_F(ChangedLinesTest, FailUnderAppliesToTheChangedLines) {
  QbrOutcome o = qbr({"report", "-o", "pr.info", "--changed-since", "HEAD~1", "--fail-under", "60",
                      "results.qbr"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "qbr: line coverage 50.0% is below the required 60%\n");
  // Since the last commit nothing changed: nothing to cover is not below a threshold.
  QbrOutcome none = qbr(
      {"report", "-o", "pr.info", "--changed-since", "HEAD", "--fail-under", "60", "results.qbr"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out,
            "changed since HEAD: lines: 0 of 0 executed, n/a; branch arms: 0 of 0 taken, n/a; "
            "paragraphs: 0 of 0 entered, n/a\n");
  EXPECT_EQ(read_file("pr.info"), "");
}

TEST_F(ChangedLinesTest, AnUnknownRevisionOrASourceOutsideGitIsAnError) {
  QbrOutcome o = qbr({"report", "--changed-since", "no-such-ref", "results.qbr"});
  EXPECT_EQ(o.status, 1);
  // The message names the folder of the sources, whose repository is asked for the revision, and
  // not the folder the command runs in.
  EXPECT_EQ(normalised(o.err), "qbr: @DIR@/src: no revision no-such-ref in its git repository\n");
  // git also looks for a repository in the folders above, so this case needs a test directory that
  // does not itself lie inside one.
  fs::remove_all(path("src/.git"));
  QbrOutcome outside = qbr({"report", "--changed-since", "HEAD", "results.qbr"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("not in a git repository"), std::string::npos) << outside.err;
}

}  // namespace
}  // namespace qb::qbr::testing

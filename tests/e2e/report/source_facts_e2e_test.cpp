// What qbcobc records about the sources themselves, end to end on a real program: the
// exclusion comments of the program and its copybook and --qb-exclude-paragraph take
// lines, branches and paragraphs out of every figure and every format shows them as
// excluded; and a source edited after compiling is named, and none of its counts shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process_run.h"
#include "support/temp_dir.h"

namespace qb::report_e2e {
namespace {

namespace fs = std::filesystem;

class SourceFactsTest : public ::testing::Test {
 protected:
  // The program copied into the sandbox (so that a test may edit it), compiled with the
  // options given and run once.
  void build_and_run(const std::vector<std::string>& options) {
    for (const char* name : {"EXCLMAIN.cob", "EXCLCPY.cpy"}) {
      fs::copy_file(std::string(QB_EXCL_DIR) + "/" + name, box_.file(name));
    }
    std::vector<std::string> argv{QB_QBCOBC};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const char* a : {"-x", "-I", ".", "-o", "exclmain", "EXCLMAIN.cob"}) argv.push_back(a);
    Outcome compiled = run(argv, dir());
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    test::write_whole_file(box_.file("q.ini"), "[QUILBRANE]\nRESULT r.qbr ACCUMULATE\n");
    std::vector<std::string> environment{"COB_PRE_LOAD=" + std::string(QB_LIBRARY),
                                         "QUILBRANE=" + box_.file("q.ini")};
#ifdef QB_SANITIZER_PRELOAD
    environment.push_back(std::string("LD_PRELOAD=") + QB_SANITIZER_PRELOAD);
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    Outcome ran = run({box_.file("exclmain")}, dir(), environment);
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  }
  Outcome qbr(std::vector<std::string> args) {
    args.insert(args.begin(), QB_QBR);
    return run(args, dir());
  }
  nlohmann::json json_report() {
    Outcome o = qbr({"report", "--format", "json", "r.qbr"});
    EXPECT_EQ(o.status, 0) << o.err;
    return nlohmann::json::parse(o.out);
  }
  static const nlohmann::json* file_named(const nlohmann::json& report, const std::string& name) {
    for (const auto& f : report["files"]) {
      if (fs::path(f["path"].get<std::string>()).filename() == name) return &f;
    }
    return nullptr;
  }
  std::string dir() const { return box_.path(); }

  test::TempDir box_;
};

TEST_F(SourceFactsTest, ExclusionsCountInNoFigureAndEveryFormatShowsThem) {
  build_and_run({"--qb-exclude-paragraph=debug-.*"});
  const nlohmann::json report = json_report();
  const nlohmann::json* main = file_named(report, "EXCLMAIN.cob");
  const nlohmann::json* copybook = file_named(report, "EXCLCPY.cpy");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(copybook, nullptr);
  // The line after a comment on its own line, the paragraph it heads, the paragraph the
  // pattern names (in any case), and the range in the copybook.
  EXPECT_EQ((*main)["excluded_lines"], nlohmann::json({14, 22, 23, 25}));
  EXPECT_EQ((*main)["excluded_paragraphs"],
            nlohmann::json({"EXCLMAIN.ABEND-PARA", "EXCLMAIN.DEBUG-DUMP"}));
  EXPECT_EQ((*copybook)["excluded_lines"], nlohmann::json({3, 4}));
  // Only the lines left count: the PERFORM under the abend test and UNUSED-PARA are the
  // misses; MAIN-PARA and UNUSED-PARA the paragraphs.
  EXPECT_EQ((*main)["totals"]["lines"], 6);
  EXPECT_EQ((*main)["totals"]["lines_hit"], 4);
  EXPECT_EQ((*main)["totals"]["paragraphs"], 2);
  for (const auto& line : (*main)["lines"]) {
    EXPECT_NE(line["line"], 14);
    EXPECT_NE(line["line"], 22);
  }
  EXPECT_EQ(report["totals"]["lines"], 7);

  // LCOV: not in its counts.
  Outcome lcov = qbr({"report", "r.qbr"});
  EXPECT_EQ(lcov.out.find("DA:14,"), std::string::npos) << lcov.out;
  EXPECT_EQ(lcov.out.find("ABEND-PARA"), std::string::npos);
  EXPECT_NE(lcov.out.find("DA:15,0"), std::string::npos);
  // annotate: "excl" in the margin.
  Outcome annotate = qbr({"annotate", "--source", "EXCLMAIN.cob", "r.qbr"});
  EXPECT_NE(annotate.out.find("     excl:   14:               DISPLAY \"CORRUPT\""),
            std::string::npos)
      << annotate.out;
  EXPECT_NE(annotate.out.find("    #####:   15:"), std::string::npos);
  // HTML: greyed rows and the excluded paragraphs named.
  Outcome html = qbr({"report", "--format", "html", "-o", "html", "r.qbr"});
  ASSERT_EQ(html.status, 0) << html.err;
  std::string page;
  for (const auto& entry : fs::directory_iterator(box_.file("html/files"))) {
    if (entry.path().filename().string().find("EXCLMAIN") != std::string::npos) {
      page = test::read_whole_file(entry.path().string());
    }
  }
  EXPECT_NE(page.find("<tr id=\"L14\" class=\"excl\">"), std::string::npos) << page;
  EXPECT_NE(page.find("paragraphs EXCLMAIN.ABEND-PARA, EXCLMAIN.DEBUG-DUMP"), std::string::npos);
}

TEST_F(SourceFactsTest, WithoutThePatternOnlyTheCommentsExclude) {
  build_and_run({});
  const nlohmann::json report = json_report();
  const nlohmann::json* main = file_named(report, "EXCLMAIN.cob");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ((*main)["excluded_lines"], nlohmann::json({14, 22, 23}));
  EXPECT_EQ((*main)["totals"]["paragraphs"], 3);
}

TEST_F(SourceFactsTest, ABadParagraphPatternIsRefused) {
  Outcome o = run({QB_QBCOBC, "--qb-exclude-paragraph=DEBUG-(", "-x", "EXCLMAIN.cob"}, dir());
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("--qb-exclude-paragraph: 'DEBUG-(' is not a regular expression"),
            std::string::npos)
      << o.err;
}

// Two comment lines inserted above a paragraph after compiling would move every count
// below them by two lines: the report names the file and shows none of its counts.
TEST_F(SourceFactsTest, ASourceEditedAfterCompilingShowsNoCounts) {
  build_and_run({});
  std::string text = test::read_whole_file(box_.file("EXCLMAIN.cob"));
  const std::string before = text;
  text.insert(text.find("       MAIN-PARA."), "      *> added after compiling\n      *> again\n");
  test::write_whole_file(box_.file("EXCLMAIN.cob"), text);

  Outcome o = qbr({"report", "--format", "json", "r.qbr"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("EXCLMAIN.cob: changed since exclmain was compiled (" +
                       std::to_string(text.size()) + " bytes now, " +
                       std::to_string(before.size()) + " when compiled)"),
            std::string::npos)
      << o.err;
  const nlohmann::json report = nlohmann::json::parse(o.out);
  EXPECT_EQ(file_named(report, "EXCLMAIN.cob"), nullptr);
  EXPECT_NE(file_named(report, "EXCLCPY.cpy"), nullptr);  // unchanged: still reported
  ASSERT_EQ(report["sources_changed_since_compiled"].size(), 1u);
  EXPECT_EQ(report["sources_changed_since_compiled"][0]["module"], "exclmain");

  Outcome annotate = qbr({"annotate", "--source", "EXCLMAIN.cob", "r.qbr"});
  EXPECT_EQ(annotate.status, 1);  // no such source in the report: none of its counts
  EXPECT_EQ(annotate.out, "");
  Outcome html = qbr({"report", "--format", "html", "-o", "html", "r.qbr"});
  EXPECT_NE(
      test::read_whole_file(box_.file("html/index.html")).find("Sources changed since compiled"),
      std::string::npos);
  Outcome strict = qbr({"report", "--strict", "r.qbr"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("1 source changed since compiled (--strict)"), std::string::npos)
      << strict.err;

  // The same bytes again: the counts are back.
  test::write_whole_file(box_.file("EXCLMAIN.cob"), before);
  const nlohmann::json again = json_report();
  EXPECT_NE(file_named(again, "EXCLMAIN.cob"), nullptr);
}

}  // namespace
}  // namespace qb::report_e2e

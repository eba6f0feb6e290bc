// Directives across cobc -E: the preprocessor's own lines taken out, each directive of the
// user's put back on the empty line it left, in the format each file is in at that line.
#include "directives.h"

#include <gtest/gtest.h>

#include <map>

namespace qb::qbcobc {
namespace {

using Files = std::map<std::string, std::vector<std::string>>;

ReadLines reader(const Files& files) {
  return [files](const std::string& name) -> std::optional<std::vector<std::string>> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// The rewritten text with the carried directives in place.
std::string carried_text(const std::string& preprocessed, bool fixed, const Files& files) {
  CarriedDirectives c = carry_directives(preprocessed, fixed, reader(files));
  for (const Insertion& d : c.directives) EXPECT_TRUE(d.raw);
  return apply_insertions(c.text, c.directives);
}

TEST(DirectivesTest, EachDirectiveReturnsToItsEmptyLineAndThePreprocessorsLinesGo) {
  const Files files = {
      {"a.cob",
       {"000100 IDENTIFICATION DIVISION.", "000200$SET SSRANGE",
        "       >>TURN EC-ALL CHECKING OFF                                 "
        "      SEQ00300",
        "       PROCEDURE DIVISION.", "       >>DISPLAY \"X\"", "           STOP RUN."}}};
  const std::string pre =
      "#line 1 \"a.cob\"\n IDENTIFICATION DIVISION.\n#REFMOD_ZERO 0\n#TURN\n\n#TURN\n\n"
      " PROCEDURE DIVISION.\n\n STOP RUN.\n";
  EXPECT_EQ(carried_text(pre, true, files),
            "#line 1 \"a.cob\"\n IDENTIFICATION DIVISION.\n$SET SSRANGE\n"
            // Fixed format ends at column 72: the sequence number is not the directive's.
            ">>TURN EC-ALL CHECKING OFF\n"
            " PROCEDURE DIVISION.\n>>DISPLAY \"X\"\n STOP RUN.\n");
}

TEST(DirectivesTest, TheDirectivesCobcAnswersWithTurnAreKnown) {
  const Files files = {{"a.cob",
                        {"       >>TURN EC-ALL CHECKING OFF", "       >> REF-MOD-ZERO-LENGTH",
                         "      $SET SSRANGE"}}};
  CarriedDirectives c = carry_directives(
      "#line 1 \"a.cob\"\n#TURN\n\n#OPTION REFMOD_ZERO 1\n\n#REFMOD_ZERO 0\n#TURN\n\n", true,
      reader(files));
  ASSERT_EQ(c.directives.size(), 3u);
  EXPECT_EQ(c.turning, (std::vector<size_t>{c.directives[0].offset, c.directives[2].offset}));
}

TEST(DirectivesTest, CopybooksAndFormatChangesAreFollowed) {
  const Files files = {{"a.cob",
                        {">>SOURCE FORMAT IS FREE", "PROCEDURE DIVISION.", "COPY B.", "$SET BOUND",
                         ">>SOURCE FIXED", "      $SET NOBOUND", "      * $SET NOT-A-DIRECTIVE",
                         "       >>SET SOURCEFORMAT \"FREE\"", "  $DISPLAY X"}},
                       {"b.cpy", {"       >>TURN EC-ALL CHECKING ON", "           DISPLAY 1"}}};
  const std::string pre =
      "#line 1 \"a.cob\"\n\n PROCEDURE DIVISION.\n#line 1 \"b.cpy\"\n#TURN\n\n DISPLAY 1\n"
      "#line 4 \"a.cob\"\n\n\n\n\n\n\n";
  EXPECT_EQ(carried_text(pre, true, files),
            // The format directives steered the text already and are not carried.
            "#line 1 \"a.cob\"\n\n PROCEDURE DIVISION.\n#line 1 \"b.cpy\"\n"
            ">>TURN EC-ALL CHECKING ON\n DISPLAY 1\n#line 4 \"a.cob\"\n$SET BOUND\n\n"
            "$SET NOBOUND\n\n\n$DISPLAY X\n");
}

TEST(DirectivesTest, OnlyEmptyLinesTakeADirectiveAndDebuggingLinesStayOut) {
  // A line the preprocessor kept is text, whatever the file holds there; a >>D line that
  // debugging mode left out stays out; a file that cannot be read gives nothing back.
  const Files files = {{"a.cob",
                        {"       >>D DISPLAY 1", "       >>TURN EC-ALL CHECKING ON",
                         "       >>DEFINE X AS 1", "000400 $SET CONSTANT A \"B\""}}};
  // A directive may stand anywhere after the sequence area.
  EXPECT_EQ(carried_text("#line 1 \"a.cob\"\n\n DISPLAY 2\n\n#DEFLIT A \"B\"\n\n", true, files),
            "#line 1 \"a.cob\"\n\n DISPLAY 2\n>>DEFINE X AS 1\n$SET CONSTANT A \"B\"\n");
  EXPECT_EQ(carried_text("#line 1 \"gone.cob\"\n#TURN\n\n", true, files),
            "#line 1 \"gone.cob\"\n\n");
}

TEST(DirectivesTest, ADirectiveRightAfterInsertedTextClosedByEndIfMovesBeforeItsLastLine) {
  const std::string text = "#line 1 \"a.cob\"\n p.\n\n\n\n display 1.\n";
  const size_t header_end = text.find("p.") + 2;
  auto raw = [&](size_t line_start, const char* directive) {
    Insertion d{line_start, 0, {directive}};
    d.raw = true;
    return d;
  };
  const size_t first = text.find("\n\n") + 1;  // the three empty lines
  std::vector<Insertion> all = {Insertion{header_end, 1, {"SEQUENCE.", "IF C ADD 1 END-IF"}},
                                raw(first, ">>TURN EC-ALL CHECKING OFF"),
                                raw(first + 1, ">>IF X = 1"), raw(first + 2, "$SET BOUND")};
  keep_directives_clear_of_inserted_ifs(text, all, {first, first + 2});
  EXPECT_EQ(all[0].lines, (std::vector<std::string>{"SEQUENCE.", ">>TURN EC-ALL CHECKING OFF",
                                                    "IF C ADD 1 END-IF"}));
  EXPECT_TRUE(all[1].lines.empty());
  // A conditional directive stays, and so does what its condition governs.
  EXPECT_EQ(all[2].lines, std::vector<std::string>{">>IF X = 1"});
  EXPECT_EQ(all[3].lines, std::vector<std::string>{"$SET BOUND"});

  // A directive cobc does not answer with #TURN keeps its place.
  std::vector<Insertion> refmod = {Insertion{header_end, 1, {"IF C ADD 1 END-IF"}},
                                   raw(first, ">> REF-MOD-ZERO-LENGTH")};
  keep_directives_clear_of_inserted_ifs(text, refmod, {});
  EXPECT_EQ(refmod[1].lines, std::vector<std::string>{">> REF-MOD-ZERO-LENGTH"});

  // User text between them, or inserted text not closed by END-IF: nothing moves.
  const std::string between = "#line 1 \"a.cob\"\n p.\n move 1 to x\n\n";
  std::vector<Insertion> kept = {Insertion{between.find("p.") + 2, 1, {"IF C ADD 1 END-IF"}},
                                 raw(between.size() - 1, "$SET BOUND")};
  keep_directives_clear_of_inserted_ifs(between, kept, {between.size() - 1});
  EXPECT_EQ(kept[1].lines, std::vector<std::string>{"$SET BOUND"});
  std::vector<Insertion> hits = {Insertion{header_end, 1, {"MOVE X\"01\" TO B (3)"}},
                                 raw(first, "$SET BOUND")};
  keep_directives_clear_of_inserted_ifs(text, hits, {first});
  EXPECT_EQ(hits[1].lines, std::vector<std::string>{"$SET BOUND"});
}

}  // namespace
}  // namespace qb::qbcobc

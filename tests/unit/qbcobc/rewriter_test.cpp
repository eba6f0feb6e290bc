// The rewriter: text inserted at offsets, in sequence order at one offset, every inserted
// line and the rest of its line tied to the insertion's place, the original text kept.
#include "rewriter.h"

#include <gtest/gtest.h>

#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

TEST(RewriterTest, InsertsAtOffsetsAndKeepsThePlaceOfWhatFollows) {
  const std::string text = "#line 10 \"a.cob\"\n move 1 to x\n display x.\n";
  size_t at = text.find("display");
  std::string out = apply_insertions(
      text, {Insertion{at, 2, {"SECOND"}, {}}, Insertion{at, 1, {"FIRST", "FIRST-B"}, {}},
             Insertion{text.size(), 3, {"LAST"}, {}}});
  EXPECT_EQ(out,
            "#line 10 \"a.cob\"\n move 1 to x\n "
            "\n#line 11 \"a.cob\"\n FIRST\n#line 11 \"a.cob\"\n FIRST-B\n#line 11 \"a.cob\"\n "
            "\n#line 11 \"a.cob\"\n SECOND\n#line 11 \"a.cob\"\n "
            "display x.\n"
            // The end of the text is the end of its last line.
            "\n#line 11 \"a.cob\"\n LAST\n#line 11 \"a.cob\"\n ");
  // What follows an insertion keeps its line: the scanner sees DISPLAY on line 11.
  Scan s = scan_text(out, default_vocabulary());
  for (const Token& t : s.tokens) {
    if (t.upper == "DISPLAY") {
      EXPECT_EQ(t.line, 11u);
    }
    if (t.upper == "MOVE") {
      EXPECT_EQ(t.line, 10u);
    }
  }
}

TEST(RewriterTest, TextGivenAPlaceTakesItAndWhatFollowsKeepsItsOwn) {
  // An ELSE added at the end of an IF that began two lines up carries the IF's line (file
  // indices are the scanner's: 0 is the text before any directive).
  const std::string text = "#line 5 \"a.cob\"\n if a = 1\n move 1 to x\n display x.\n";
  size_t at = text.find(".\n");
  std::string out = apply_insertions(text, {Insertion{at, 1, {"ELSE", "M"}, Place{1, 5}}});
  EXPECT_EQ(out,
            "#line 5 \"a.cob\"\n if a = 1\n move 1 to x\n display x"
            "\n#line 5 \"a.cob\"\n ELSE\n#line 5 \"a.cob\"\n M\n#line 7 \"a.cob\"\n .\n");
}

TEST(RewriterTest, NoInsertionsLeaveTheTextAsItIs) {
  const std::string text = "#line 1 \"a.cob\"\n stop run.\n";
  EXPECT_EQ(apply_insertions(text, {}), text);
}

}  // namespace
}  // namespace qb::qbcobc

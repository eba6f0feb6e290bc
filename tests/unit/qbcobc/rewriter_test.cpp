// The rewriter: text inserted at offsets, in sequence order at one offset, every inserted
// line and the rest of its line tied to the insertion's place, the original text kept.
#include "rewriter.h"

#include <gtest/gtest.h>

namespace qb::qbcobc {
namespace {

TEST(RewriterTest, InsertsAtOffsetsAndKeepsThePlaceOfWhatFollows) {
  const std::string text = "#line 10 \"a.cob\"\n move 1 to x\n display x.\n";
  size_t at = text.find("display");
  std::string out =
      apply_insertions(text, {Insertion{at, 2, {"SECOND"}}, Insertion{at, 1, {"FIRST", "FIRST-B"}},
                              Insertion{text.size(), 3, {"LAST"}}});
  EXPECT_EQ(out,
            "#line 10 \"a.cob\"\n move 1 to x\n "
            "\n#line 11 \"a.cob\"\n FIRST\n#line 11 \"a.cob\"\n FIRST-B\n#line 11 \"a.cob\"\n "
            "\n#line 11 \"a.cob\"\n SECOND\n#line 11 \"a.cob\"\n "
            "display x.\n"
            // The end of the text is the end of its last line.
            "\n#line 11 \"a.cob\"\n LAST\n#line 11 \"a.cob\"\n ");
  // What follows an insertion keeps its line: the scanner sees DISPLAY on line 11.
  Scan s = scan_text(out);
  for (const Token& t : s.tokens) {
    if (t.upper == "DISPLAY") {
      EXPECT_EQ(t.line, 11u);
    }
    if (t.upper == "MOVE") {
      EXPECT_EQ(t.line, 10u);
    }
  }
}

TEST(RewriterTest, AnInsertionMayTakeAPlaceOfItsOwnAndARawOneFillsItsLine) {
  const std::string text = "#line 4 \"a.cob\"\n perform varying i\n\n end-perform.\n";
  Insertion marker{text.find("end-perform"), 1, {"MARK"}};
  marker.file = "a.cob";
  marker.line = 4;
  Insertion directive{text.find("\n\n") + 1, 0, {">>TURN EC-ALL CHECKING OFF"}};
  directive.raw = true;
  EXPECT_EQ(apply_insertions(text, {marker, directive}),
            "#line 4 \"a.cob\"\n perform varying i\n>>TURN EC-ALL CHECKING OFF\n "
            // The marker stands on the PERFORM's line; END-PERFORM keeps its own.
            "\n#line 4 \"a.cob\"\n MARK\n#line 6 \"a.cob\"\n end-perform.\n");
}

TEST(RewriterTest, NoInsertionsLeaveTheTextAsItIs) {
  const std::string text = "#line 1 \"a.cob\"\n stop run.\n";
  EXPECT_EQ(apply_insertions(text, {}), text);
}

}  // namespace
}  // namespace qb::qbcobc

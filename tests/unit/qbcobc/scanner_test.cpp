// The scanner: tokens, their kinds, byte ranges and the places the directives give them.
#include "scanner.h"

#include <gtest/gtest.h>

#include "vocabulary_fixture.h"

namespace qb::qbcobc {
namespace {

std::vector<std::string> texts(const Scan& s) {
  std::vector<std::string> out;
  for (const Token& t : s.tokens) out.push_back(t.upper);
  return out;
}

TEST(ScannerTest, LineDirectivesGiveEveryTokenItsFileAndLine) {
  const std::string text =
      "#line 1 \"main.cob\"\n"
      " move a to b\n"
      "\n"
      "#line 1 \"book.cpy\"\n"
      " add 1 to c\n"
      "#line 3 \"main.cob\"\n"
      " stop run.\n";
  Scan s = scan_text(text, default_vocabulary());
  ASSERT_EQ(s.tokens.size(), 11u);
  const Token& move = s.tokens[0];
  EXPECT_EQ(s.files[move.file], "main.cob");
  EXPECT_EQ(move.line, 1u);
  EXPECT_EQ(text.substr(move.begin, move.end - move.begin), "move");
  const Token& add = s.tokens[4];
  EXPECT_EQ(add.upper, "ADD");
  EXPECT_EQ(s.files[add.file], "book.cpy");
  EXPECT_EQ(add.line, 1u);
  const Token& stop = s.tokens[8];
  EXPECT_EQ(stop.upper, "STOP");
  EXPECT_EQ(s.files[stop.file], "main.cob");
  EXPECT_EQ(stop.line, 3u);
  EXPECT_EQ(s.tokens.back().kind, TokenKind::PERIOD);
}

// cobc writes a file name holding a quote as it is, so the name runs to the last quote.
TEST(ScannerTest, ALineDirectiveNameMayHoldQuotes) {
  const std::string text = "#line 4 \"/src/a \"q\".cob\"\n one\n";
  LineTable lines(text);
  const Place one = lines.place_of(text.find("one"));
  EXPECT_EQ(lines.files()[one.file], "/src/a \"q\".cob");
  EXPECT_EQ(one.line, 4u);
}

TEST(ScannerTest, LiteralsNumbersPeriodsAndSeparators) {
  Scan s = scan_text(
      " display \"it's. \"\"q\"\" \" 'a''b' x\"41\" 1.5 .5 -2, p-1. c; *> a comment. here\n",
      default_vocabulary());
  // A sign joined to its digits is one word-like token, as a hyphen inside a name is.
  std::vector<std::string> expected = {
      "DISPLAY", "\"it's. \"\"q\"\" \"", "'a''b'", "x\"41\"", "1.5", ".5", "-2", "P-1", ".", "C"};
  EXPECT_EQ(texts(s), expected);
  EXPECT_EQ(s.tokens[1].kind, TokenKind::LITERAL);
  EXPECT_EQ(s.tokens[3].kind, TokenKind::LITERAL);
  EXPECT_EQ(s.tokens[4].kind, TokenKind::LITERAL);
  EXPECT_EQ(s.tokens[7].kind, TokenKind::WORD);
  EXPECT_EQ(s.tokens[8].kind, TokenKind::PERIOD);
}

TEST(ScannerTest, APeriodEndsASentenceOnlyBeforeASpaceOrTheEnd) {
  Scan s = scan_text(" move 1 to x.\n if a.b\n exit.", default_vocabulary());
  std::vector<std::string> expected = {"MOVE", "1", "TO", "X",    ".", "IF",
                                       "A",    ".", "B",  "EXIT", "."};
  // "a.b" is no sentence end: the point is a character of its own.
  EXPECT_EQ(texts(s), expected);
  EXPECT_EQ(s.tokens[4].kind, TokenKind::PERIOD);
  EXPECT_EQ(s.tokens[7].kind, TokenKind::PUNCT);
  EXPECT_EQ(s.tokens[10].kind, TokenKind::PERIOD);
}

TEST(ScannerTest, LineTableGivesThePlaceOfAnyOffset) {
  const std::string text = "#line 7 \"a.cob\"\n one\n two\n#line 2 \"b.cpy\"\n three\n";
  LineTable lines(text);
  size_t two = text.find("two");
  size_t three = text.find("three");
  EXPECT_EQ(lines.place_of(two).line, 8u);
  EXPECT_EQ(lines.files()[lines.place_of(two).file], "a.cob");
  EXPECT_EQ(lines.place_of(three).line, 2u);
  EXPECT_EQ(lines.files()[lines.place_of(three).file], "b.cpy");
  // The end of a line belongs to that line.
  EXPECT_EQ(lines.place_of(two + 3).line, 8u);
}

}  // namespace
}  // namespace qb::qbcobc

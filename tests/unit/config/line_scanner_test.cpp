// The word scanner: word boundaries, case conversion, quoted RESULT values, the line-end
// marker and words too long for the one-byte token length.
#include "config/line_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qb::config {
namespace {

// Prepares a scanner as the scan methods need it: the text at the start of the line buffer and the
// end marker set behind it. The marker must be placed before the first scan, because it is what
// stops a word or an unclosed quote. The tests below then call the scan methods in sequence on one
// scanner and look at the token and the position after each. The text must not be longer than the
// buffer, as it is copied without a check.
LineScanner scanner_on(std::string_view text) {
  LineScanner scanner;
  std::memcpy(scanner.line.data(), text.data(), text.size());
  mark_line_end(scanner.line);
  return scanner;
}

enum class Scan { word, keyword, result_word };

// One scan and its result. Steps of a case build on each other, since each scan begins where the
// one before it stopped.
struct Step {
  Scan scan;
  std::string token;
  // A column counted from 1: that of the blank or marker right after the word. In "DEBUG  off"
  // DEBUG fills columns 1 to 5 and leaves 6; the next scan skips two blanks, reads columns 8 to 10
  // and leaves 11.
  uint16_t position_after;
};

struct ScanCase {
  const char* name;
  std::string line;
  std::vector<Step> steps;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanWords : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanWords, TokensAndPositions) {
  const ScanCase& c = GetParam();
  LineScanner scanner = scanner_on(c.line);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    switch (step.scan) {
      case Scan::word:
        scanner.next_word();
        break;
      case Scan::keyword:
        scanner.next_keyword();
        break;
      case Scan::result_word:
        scanner.next_result_word();
        break;
    }
    EXPECT_EQ(scanner.token_text(), step.token) << "step " << i;
    EXPECT_EQ(scanner.scan_position, step.position_after) << "step " << i;
  }
}

// Only the RESULT scan lets quotes hold blanks together; the plain word scan stops at the blank in
// "my log.txt". A scan that starts at the marker gives an empty token and does not move, as the
// last step of the first case shows.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScanWords,
    ::testing::Values(
        ScanCase{"BlanksSeparate",
                 "DEBUG  off",
                 {{Scan::keyword, "DEBUG", 6}, {Scan::keyword, "OFF", 11}, {Scan::word, "", 11}}},
        ScanCase{"LeadingBlanksSkipped", "   debug", {{Scan::keyword, "DEBUG", 9}}},
        ScanCase{"KeyEqualsValueIsOneWord", "DEBUG=YES", {{Scan::keyword, "DEBUG=YES", 10}}},
        ScanCase{"WordKeepsCase",
                 "Logname MyLog.txt",
                 {{Scan::keyword, "LOGNAME", 8}, {Scan::word, "MyLog.txt", 18}}},
        ScanCase{"QuotedResultGroupsBlanks",
                 "RESULT \"my results.qbr\" accumulate",
                 {{Scan::keyword, "RESULT", 7},
                  {Scan::result_word, "\"my results.qbr\"", 24},
                  {Scan::keyword, "ACCUMULATE", 35}}},
        ScanCase{"QuotesInsideAWord",
                 "RESULT a\"b c\"d x",
                 {{Scan::keyword, "RESULT", 7},
                  {Scan::result_word, "a\"b c\"d", 15},
                  {Scan::keyword, "X", 17}}},
        ScanCase{"QuotesAreOrdinaryOutsideResult",
                 "LOGNAME \"my log.txt\"",
                 {{Scan::keyword, "LOGNAME", 8}, {Scan::word, "\"my", 12}}},
        ScanCase{"UnclosedQuoteEndsAtLineEnd",
                 "RESULT \"open name   ",
                 {{Scan::keyword, "RESULT", 7},
                  {Scan::result_word, "\"open name", 18},
                  {Scan::keyword, "", 18}}},
        ScanCase{"BlankLine", "", {{Scan::keyword, "", 1}, {Scan::result_word, "", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanLongWords, WordBeyond255CharactersKeepsItsFirst255AndScanMovesPastIt) {
  std::string long_name(300, 'n');
  // The capital marks the beginning of the word. It shows that the first 255 characters are kept,
  // not the last, and that next_word leaves the case alone.
  long_name[0] = 'N';
  LineScanner scanner = scanner_on("LOGNAME " + long_name + " tail");
  scanner.next_keyword();
  scanner.next_word();
  EXPECT_EQ(scanner.token_length, TOKEN_MAX_LENGTH);
  EXPECT_EQ(scanner.token_text(), long_name.substr(0, TOKEN_MAX_LENGTH));
  // The key and its blank take 8 columns, the word the next 300, and the position is the column
  // after it. Skipping only the kept 255 characters would make the next scan return the rest of
  // the name instead of TAIL.
  EXPECT_EQ(scanner.scan_position, 8 + 300 + 1);
  scanner.next_keyword();
  EXPECT_EQ(scanner.token_text(), "TAIL");
}

TEST(ScanLongWords, UnclosedQuoteOverALongLineNeverLeavesTheBuffer) {
  // The key, blank and opening quote make 8 characters, so the line fills the buffer to its last
  // column.
  std::string line = "RESULT \"" + std::string(LINE_BUFFER_WIDTH - 8, 'x');
  ASSERT_EQ(line.size(), LINE_BUFFER_WIDTH);
  LineScanner scanner = scanner_on(line);
  scanner.next_keyword();
  scanner.next_result_word();
  // The marker took the last column of the full buffer; the value stops there.
  EXPECT_EQ(scanner.scan_position, LINE_BUFFER_WIDTH);
  EXPECT_EQ(scanner.token_length, TOKEN_MAX_LENGTH);
  // A further scan at the marker must stay there, or it would run past the end of the buffer.
  scanner.next_keyword();
  EXPECT_EQ(scanner.token_length, 0);
  EXPECT_EQ(scanner.scan_position, LINE_BUFFER_WIDTH);
}

struct MarkerCase {
  const char* name;
  std::string content;
  // Counted from 1, hence the subtraction wherever it is used as an index.
  size_t marker_column;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class LineEndMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LineEndMarker, FollowsTheLastSignificantCharacter) {
  const MarkerCase& c = GetParam();
  LineBuffer line;
  // Blanks are filled in first because the search for the last significant character runs over the
  // whole buffer, not just the copied content.
  line.fill(' ');
  std::memcpy(line.data(), c.content.data(), c.content.size());
  mark_line_end(line);
  EXPECT_EQ(line[c.marker_column - 1], LINE_END_MARKER);
  for (size_t column = 1; column < c.marker_column; ++column) {
    EXPECT_EQ(line[column - 1], c.content[column - 1]) << "column " << column;
  }
}

// The explicit length 4 keeps the two NULs in the string, which a plain literal would lose. They
// count as blank, so the marker lands in column 3. A full buffer has no free column, and the
// marker replaces its last character.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineEndMarker,
    ::testing::Values(MarkerCase{"Blank", "", 1}, MarkerCase{"Text", "DEBUG ON", 9},
                      MarkerCase{"TrailingNulsIgnored", std::string("AB\0\0", 4), 3},
                      MarkerCase{"FullBufferLosesItsLastColumn",
                                 std::string(LINE_BUFFER_WIDTH, 'z'), LINE_BUFFER_WIDTH}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineText, StopsBeforeTheMarkerAndTrailingBlanks) {
  LineScanner scanner = scanner_on("ECHOLOG maybe   ");
  EXPECT_EQ(scanner.line_text(), "ECHOLOG maybe");
  LineScanner blank = scanner_on("");
  EXPECT_EQ(blank.line_text(), "");
}

}  // namespace
}  // namespace qb::config

// The ini syntax as the reader sees it through QZINI: line cutting, skipped lines,
// directives, section and key lines, backslash rules, byte 26 and line ends.
#include <map>

#include "ini_support.h"

namespace qb::ini::test {
namespace {

// One ini text and what functions 10 and 11 should deliver from it. An empty list of lines stands
// both for a section that is present but has none (B in byte_26_ends_the_file) and for a name that
// is no section at all ("not a section").
struct SectionLinesCase {
  const char* name;
  std::string content;
  // Only the sections listed here are looked up, so a further section that the reader finds does
  // not fail the case. The map is sorted, which makes the look-ups run in name order, not file
  // order.
  std::map<std::string, std::vector<std::string>> expected;  // section -> its lines
};

class SectionLines : public IniTest, public ::testing::WithParamInterface<SectionLinesCase> {};

TEST_P(SectionLines, FunctionsTenAndElevenDeliverTheBodyLines) {
  const SectionLinesCase& c = GetParam();
  // Stops the case when the open fails, because each read below needs the context.
  ASSERT_EQ(open({write_file("t.ini", c.content)}), 0);
  for (const auto& [section, lines] : c.expected) {
    std::vector<std::string> got;
    // The file part of a result is dropped, since a single file is open here.
    for (auto& [text, file] : all_lines(section)) got.push_back(text);
    // Whole lists are compared: a missing, extra or reordered line fails just as a wrong text
    // does. The message names the section because one case may check several.
    EXPECT_EQ(got, lines) << "section " << section;
  }
}

// With 300 characters it exceeds the 256 that a delivered line can hold. The case expects 256 of
// them and then "next", so the other 44 are dropped and do not come back as a second line.
const std::string kLongLine(300, 'a');

// In comment_character_in_lines the text k2=v\;c;gone loses its backslash, keeps the first
// semicolon and is cut at the second. In comment_indicator_same_as_open_is_refused the semicolon
// stays the comment character, so k=v;c#d gives k=v. The last case has 257 bytes before the line
// feed, but the CR belongs to the line end, so all 256 b's arrive. The function at the end turns
// each case name into a test name, which must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Syntax, SectionLines,
    ::testing::Values(
        SectionLinesCase{"plain", "[A]\nx=1\ny=2\n[B]\nz\n", {{"A", {"x=1", "y=2"}}, {"B", {"z"}}}},
        SectionLinesCase{"crlf_and_inner_cr",
                         "[A]\r\nx=1\r\nmid\rcr\r\n[B]\r\nz\n",
                         {{"A", {"x=1", "mid\rcr"}}, {"B", {"z"}}}},
        SectionLinesCase{"no_final_line_feed", "[A]\nx=1\nlast", {{"A", {"x=1", "last"}}}},
        SectionLinesCase{
            "byte_26_ends_the_file", "[A]\nx=1\ny\x1a=2\n[B]\nz\n", {{"A", {"x=1"}}, {"B", {}}}},
        SectionLinesCase{"empty_blank_and_comment_lines_skipped",
                         "[A]\n\n   \n; c\n  ; c2\nx\n\n",
                         {{"A", {"x"}}}},
        SectionLinesCase{"indented_section_line", "   [A]\nx\n", {{"A", {"x"}}}},
        SectionLinesCase{"backslash_bracket_is_text_not_a_section",
                         "[A]\n  \\[not a section]\nnext\n",
                         {{"A", {"[not a section]", "next"}}, {"not a section", {}}}},
        SectionLinesCase{"comment_character_in_lines",
                         "[A]\nk=v;c\nk2=v\\;c;gone\n",
                         {{"A", {"k=v", "k2=v;c"}}}},
        SectionLinesCase{
            "backslash_at_end_of_line_stays", "[A]\npath=c:\\\n", {{"A", {"path=c:\\"}}}},
        SectionLinesCase{"leading_blanks_kept_without_backslash",
                         "[A]\n   x = 1  ;c\n",
                         {{"A", {"   x = 1  "}}}},
        SectionLinesCase{"tag_indicator_with_close",
                         "TAG-INDICATOR: < >\n<A>\nx\n[B]\ny\n",
                         {{"A", {"x", "[B]", "y"}}}},
        SectionLinesCase{"tag_indicator_without_close",
                         "TAG-INDICATOR: #\n#A\nx\n#B;c\ny\n",
                         {{"A", {"x"}}, {"B", {"y"}}}},
        SectionLinesCase{"directives_after_blank_and_comment_lines",
                         "\n; top\nTAG-INDICATOR: < >\nCOMMENT-INDICATOR: #\n<A>\nk=v;x#c\n",
                         {{"A", {"k=v;x"}}}},
        SectionLinesCase{"comment_indicator_same_as_open_is_refused",
                         "TAG-INDICATOR: #\nCOMMENT-INDICATOR: #\n#A\nk=v;c#d\n",
                         {{"A", {"k=v"}}}},
        SectionLinesCase{"comment_indicator_for_one_section",
                         "[A]\nCOMMENT-INDICATOR: #\nk=v;x#c\n[B]\nk=v;x#c\n",
                         {{"A", {"k=v;x"}}, {"B", {"k=v"}}}},
        SectionLinesCase{"directive_inside_a_body_is_a_line",
                         "[A]\nx\nCOMMENT-INDICATOR: #\ny;c#d\n",
                         {{"A", {"x", "COMMENT-INDICATOR: #", "y"}}}},
        SectionLinesCase{
            "lower_case_directive_is_a_line", "tag-indicator: < >\n[A]\nx\n", {{"A", {"x"}}}},
        // Where names have no closing character, a section's own comment indicator also
        // closes its names; the next section is read with the file's characters again.
        SectionLinesCase{"section_directive_close_character_set_back",
                         "TAG-INDICATOR: #\n#A\nCOMMENT-INDICATOR: !\nx!c\n#B!z\ny\n",
                         {{"A", {"x"}}, {"B!z", {"y"}}}},
        SectionLinesCase{
            "backslash_keeps_close_character_in_name", "[A\\]B]\nx\n", {{"A]B", {"x"}}}},
        SectionLinesCase{"blanks_in_section_name_kept",
                         "[ A B ]\nx\n[AB]\ny\n",
                         {{" A B ", {"x"}}, {"AB", {"y"}}}},
        SectionLinesCase{"first_of_two_same_sections_wins", "[A]\nx\n[A]\ny\n", {{"A", {"x"}}}},
        SectionLinesCase{"long_line_cut_to_256",
                         "[A]\n" + kLongLine + "\r\nnext\n",
                         {{"A", {std::string(256, 'a'), "next"}}}},
        SectionLinesCase{"line_of_257_ending_in_cr",
                         "[A]\n" + std::string(256, 'b') + "\r\nnext\n",
                         {{"A", {std::string(256, 'b'), "next"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyValueCase {
  const char* name;
  std::string content;
  std::string section;
  // Passed as it stands, blanks included: the line "key = v" is found as "key " but not as "key".
  // Case and the blanks before the name do not count, so "KEY " finds "    key = v".
  std::string key;
  // 0 when the key is found, 1 when it is not. It tells an empty value (k= gives 0 and "") from a
  // missing key (1 and "").
  uint16_t status;
  std::string value;
};

class KeyValues : public IniTest, public ::testing::WithParamInterface<KeyValueCase> {};

TEST_P(KeyValues, FunctionTwentyReturnsTheValue) {
  const KeyValueCase& c = GetParam();
  ASSERT_EQ(open({write_file("t.ini", c.content)}), 0);
  // The text is compared for keys that are not found too, so a refused look-up must leave it
  // empty.
  LineResult v = value(c.section, c.key);
  EXPECT_EQ(v.status, c.status);
  EXPECT_EQ(v.text, c.value);
}

// In the last case the literal is split after \x1a because a hex escape takes in every hex digit
// that follows: joined, \x1ab would be read as one escape and the b of the key would be lost.
INSTANTIATE_TEST_SUITE_P(
    Syntax, KeyValues,
    ::testing::Values(
        KeyValueCase{"simple", "[S]\nkey=v\n", "S", "key", 0, "v"},
        KeyValueCase{"blank_before_equals_belongs_to_key", "[S]\nkey = v \n", "S", "key ", 0,
                     " v "},
        KeyValueCase{"key_without_its_blank_not_found", "[S]\nkey = v\n", "S", "key", 1, ""},
        KeyValueCase{"indented_key_same_name", "[S]\n    key = v\n", "S", "KEY ", 0, " v"},
        KeyValueCase{"stops_at_comment_character", "[S]\nk=v;c\n", "S", "k", 0, "v"},
        KeyValueCase{"backslash_before_comment_kept_and_stops", "[S]\nk=v\\;c\n", "S", "k", 0,
                     "v\\"},
        KeyValueCase{"quotes_and_blanks_kept", "[S]\nk= \"a b\" \n", "S", "k", 0, " \"a b\" "},
        KeyValueCase{"empty_value", "[S]\nk=\n", "S", "k", 0, ""},
        KeyValueCase{"line_without_equals_is_no_key", "[S]\nplain\nk=1\n", "S", "plain", 1, ""},
        KeyValueCase{"equals_after_comment_is_no_key", "[S]\nplain;x=1\n", "S", "plain;x", 1, ""},
        KeyValueCase{"section_comment_character", "[S]\nCOMMENT-INDICATOR: #\nk=a;b#c\n", "S", "k",
                     0, "a;b"},
        KeyValueCase{"key_in_other_section_not_found", "[S]\n[T]\nk=1\n", "S", "k", 1, ""},
        KeyValueCase{"last_line_without_line_feed", "[S]\nk=tail", "S", "k", 0, "tail"},
        KeyValueCase{"crlf_not_in_value", "[S]\r\nk=v\r\n", "S", "k", 0, "v"},
        KeyValueCase{"key_after_byte_26_not_indexed",
                     "[S]\na=1\n\x1a"
                     "b=2\n",
                     "S", "b", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SectionNamesCase {
  const char* name;
  std::string content;
  // In file order and in upper case. A section with an empty name still counts, so "[]" gives a
  // list with one empty string, not an empty list.
  std::vector<std::string> names;
};

class SectionNames : public IniTest, public ::testing::WithParamInterface<SectionNamesCase> {};

TEST_P(SectionNames, FunctionsThirtyAndThirtyOneListTheSections) {
  ASSERT_EQ(open({write_file("t.ini", GetParam().content)}), 0);
  EXPECT_EQ(section_names(), GetParam().names);
}

// A name ends at the closing character and the rest of its line is ignored, so "[A] trailing"
// gives A; without that character it runs to the line's end, so "[open" gives OPEN. The last line
// of the first case has no line feed and its section is listed all the same.
INSTANTIATE_TEST_SUITE_P(
    Syntax, SectionNames,
    ::testing::Values(
        SectionNamesCase{
            "in_file_order_upper_case", "[Alpha]\nx\n[beta]\n[Gamma]", {"ALPHA", "BETA", "GAMMA"}},
        SectionNamesCase{"byte_26_hides_the_rest", "[A]\n\x1a[B]\n", {"A"}},
        SectionNamesCase{"backslash_line_is_not_a_section", "\\[no]\n[yes]\n", {"YES"}},
        SectionNamesCase{"text_after_close_ignored", "[A] trailing\n[B];c\n", {"A", "B"}},
        SectionNamesCase{"name_runs_to_end_without_close", "[open\n", {"OPEN"}},
        SectionNamesCase{"empty_name", "[]\n", {""}},
        SectionNamesCase{"lines_before_first_section", "k=1\nplain\n[A]\n", {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qb::ini::test

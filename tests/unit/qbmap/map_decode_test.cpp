// The map decoder's handling of what its JSON reader gives it: members it does not know
// (added by later writers) are skipped, a repeated member counts by its last value, names
// written with byte escapes are read back, and the kind and number checks say what is wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "block_map.h"

namespace qb::qbmap {
namespace {

BlockMap small_map() {
  BlockMap map;
  map.module = "PAY.so";
  map.timestamp = "20261224081500";
  map.mode = MarkerMode::COUNTS;
  map.item_count = 2;
  map.sources = {"/src/PAY.cob"};
  map.programs = {{"PAY", "", 0, 2}};
  map.blocks = {{1, "PAY", "", "MAIN", BlockKind::PARAGRAPH, 0, 10, 12, {{0, 11}}},
                {2, "PAY", "", "MAIN", BlockKind::THEN, 0, 12, 12, {{0, 12}}}};
  map.paragraphs = {{"PAY", "", "MAIN", 0, 10, 14, 1}};
  map.branches = {{"IF", "PAY", 0, 11, {{2, BlockKind::THEN}}}};
  return map;
}

TEST(MapDecode, SkipsMembersItDoesNotKnow) {
  auto j = nlohmann::ordered_json::parse(encode_map(small_map()));
  j["generator"] = {{"name", "a later qbcobc"}, {"options", {1, 2, {{"deep", nullptr}}}}};
  j["blocks"][0]["hits_hint"] = 3.5;
  j["paragraphs"][0]["comment"] = "caf\xc3\xa9 \\ \"quoted\"";
  std::string error;
  auto decoded = decode_map(j.dump(), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, small_map());
}

TEST(MapDecode, ARepeatedMemberCountsByItsLastValue) {
  std::string text = encode_map(small_map());
  // The first "module" member appears twice: "OLD.so" first, the real one last.
  text.insert(text.find("\"module\""), "\"module\": \"OLD.so\", ");
  std::string error;
  auto decoded = decode_map(text, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->module, "PAY.so");
}

TEST(MapDecode, NamesAndKindsWrittenWithEscapesReadBack) {
  auto j = nlohmann::ordered_json::parse(encode_map(small_map()));
  // The byte escape U+10FF00 + byte for a Latin-1 program name.
  j["blocks"][1]["program"] = "P\xf4\x8f\xbf\x81Y";
  std::string text = j.dump();
  // JSON escapes in a kind and in a paragraph's name (its first "MAIN").
  text.replace(text.find("\"then\""), 6, "\"th\\u0065n\"");
  text.replace(text.find("\"MAIN\""), 6, "\"M\\u0041IN\"");
  std::string error;
  auto decoded = decode_map(text, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->blocks[1].kind, BlockKind::THEN);
  EXPECT_EQ(decoded->blocks[1].program, "P\xc1Y");
  EXPECT_EQ(decoded->paragraphs[0].name, "MAIN");
  EXPECT_EQ(decoded->branches[0].arms[0].kind, BlockKind::THEN);
}

// Each case changes one value; the message must say what, as it always has.
TEST(MapDecode, WrongTypesAreNamed) {
  struct Case {
    const char* name;
    void (*breakit)(nlohmann::ordered_json&);
    const char* expected;
  };
  const Case cases[] = {
      {"kind number", [](nlohmann::ordered_json& j) { j["blocks"][0]["kind"] = 3; },
       "block 1: \"kind\" is not a string"},
      {"kind escaped",
       [](nlohmann::ordered_json& j) { j["blocks"][1]["kind"] = "lo\xf4\x8f\xbe\xafp"; },
       "block 2: unknown kind \"lo\xafp\""},
      {"arm kind", [](nlohmann::ordered_json& j) { j["branches"][0]["arms"][0]["kind"] = "x"; },
       "branch: unknown kind \"x\""},
      {"float", [](nlohmann::ordered_json& j) { j["blocks"][0]["first_line"] = 10.0; },
       "block 1: \"first_line\" is not a whole number"},
      {"negative", [](nlohmann::ordered_json& j) { j["blocks"][1]["source"] = -1; },
       "block 2: \"source\" is not a whole number"},
      {"too large", [](nlohmann::ordered_json& j) { j["item_count"] = 4294967296ull; },
       "\"item_count\" is too large"},
      {"string number", [](nlohmann::ordered_json& j) { j["version"] = "1"; },
       "\"version\" is not a whole number"},
      {"not an object", [](nlohmann::ordered_json& j) { j["programs"][0] = 1; },
       "program: expected an object"},
      {"not an array",
       [](nlohmann::ordered_json& j) {
         j["branches"] = {{"a", 1}};
       },
       "\"branches\" is not an array"},
      {"source not text", [](nlohmann::ordered_json& j) { j["sources"][0] = nullptr; },
       "sources: not a string"},
      {"statement float",
       [](nlohmann::ordered_json& j) { j["blocks"][0]["statements"][0][1] = 1.5; },
       "block 1: a statement is not [source, line]"},
      {"top level", [](nlohmann::ordered_json& j) { j = nlohmann::ordered_json::array(); },
       "expected an object"},
  };
  for (const Case& c : cases) {
    auto j = nlohmann::ordered_json::parse(encode_map(small_map()));
    c.breakit(j);
    std::string error;
    EXPECT_FALSE(decode_map(j.dump(), &error)) << c.name;
    EXPECT_EQ(error, c.expected) << c.name;
  }
  std::string error;
  EXPECT_FALSE(decode_map("{\"format\": \"quilbrane-block-map\"} trailing", &error));
  EXPECT_EQ(error, "not valid JSON");
  EXPECT_FALSE(decode_map("{\"format\": \"\xc3(\"}", &error));
  EXPECT_EQ(error, "not valid JSON");
}

}  // namespace
}  // namespace qb::qbmap

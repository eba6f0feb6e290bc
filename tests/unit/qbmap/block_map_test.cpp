// The block map's JSON form: round trips, the map's place beside its module, and the
// decoder's refusal of maps whose references do not hold.
#include "block_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace qb::qbmap {
namespace {

// Two programs in one module, a copybook line, an IF with an implicit ELSE.
BlockMap sample_map() {
  BlockMap map;
  map.module = "PAY.so";
  map.timestamp = "20261224081500";
  map.mode = MarkerMode::HITS;
  // Has to equal the number of blocks, which are numbered from 1 in the order they stand.
  map.item_count = 3;
  map.sources = {"/src/PAY.cob", "/src/PAYREC.cpy"};
  map.programs = {{"PAY", "", 0, 2}, {"PAYSUB", "PAY", 0, 40}};
  map.blocks = {
      {1, "PAY", "", "MAIN", BlockKind::PARAGRAPH, 0, 10, 12, {{0, 11}, {1, 3}}},
      {2, "PAY", "", "MAIN", BlockKind::THEN, 0, 12, 12, {{0, 12}}},
      {3, "PAY", "", "MAIN", BlockKind::IMPLICIT_ELSE, 0, 12, 12, {}},
  };
  map.paragraphs = {{"PAY", "", "MAIN", 0, 10, 14, 1}};
  // Arms name blocks by number, not by position in the vector: 2 is the THEN block and 3 the
  // implicit ELSE.
  map.branches = {{"IF", "PAY", 0, 11, {{2, BlockKind::THEN}, {3, BlockKind::IMPLICIT_ELSE}}}};
  return map;
}

TEST(BlockMap, RoundTripsThroughJson) {
  const BlockMap map = sample_map();
  std::string error;
  auto decoded = decode_map(encode_map(map), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, map);
  // The JSON carries this number beside the mode's name; HITS gives 2, as COUNTS does.
  EXPECT_EQ(nlohmann::json::parse(encode_map(map))["results_mode"], 2);
}

// What the sources were and the user's exclusions travel with the map; a map without them
// (an older instrumenter's) reads as before, with none.
TEST(BlockMap, SourceStampsAndExclusionsRoundTripAndAreOptional) {
  BlockMap map = sample_map();
  // Two stamps because the sample has two sources; the decoder refuses any other count.
  map.source_stamps = {{120, source_hash("a")}, {30, source_hash("")}};
  map.exclusions = {{0, 11, 12, "no cover comment"}, {1, 3, 3, "no cover start/stop"}};
  std::string error;
  auto decoded = decode_map(encode_map(map), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, map);
  // Empty stamps and exclusions are left out of the JSON altogether, not written as empty arrays.
  const auto plain = nlohmann::ordered_json::parse(encode_map(sample_map()));
  EXPECT_FALSE(plain.contains("source_stamps"));
  EXPECT_FALSE(plain.contains("exclusions"));
  // The 64-bit FNV-1a of the bytes.
  EXPECT_EQ(source_hash(""), "fnv1a64:cbf29ce484222325");
  // Empty input returns the offset basis unchanged, which ends in 25. For "a" that byte is xored
  // with 0x61 to 0x44 before multiplying by the FNV prime, whose low byte is b3: 0x44 * 0xb3 =
  // 0x2f8c, so the hash ends in 8c.
  EXPECT_EQ(source_hash("a"), "fnv1a64:af63dc4c8601ec8c");
  // One stamp per source, and exclusions name existing sources.
  auto j = nlohmann::ordered_json::parse(encode_map(map));
  // Leaves one stamp for two sources.
  j["source_stamps"].erase(1);
  EXPECT_FALSE(decode_map(j.dump(), &error));
  EXPECT_NE(error.find("not one per source"), std::string::npos) << error;
  // Starts again from the intact map, so that the missing stamp cannot be the reason for the next
  // refusal.
  j = nlohmann::ordered_json::parse(encode_map(map));
  j["exclusions"][0]["source"] = 7;
  EXPECT_FALSE(decode_map(j.dump(), &error));
  EXPECT_NE(error.find("exclusion: source index 7"), std::string::npos) << error;
}

TEST(BlockMap, AMapWrittenToADeviceLeavesTheDevice) {
  qb::test::TempDir dir;
  const std::string path = dir.file("null.qbmap");
  // Device 1, 3 is the null device on Linux. Making a node takes privileges that an ordinary test
  // run lacks, hence the skip.
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here (not root?)";
  }
  std::string error;
  // Making the node can succeed where opening it does not, as on a file system mounted with nodev,
  // so a failed write skips the test too.
  if (!write_map_file(path, sample_map(), &error)) GTEST_SKIP() << "device not usable: " << error;
  struct stat st {};
  // Looks at the path itself after the write: a temporary file renamed over it would have left a
  // regular file in place of the device.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(BlockMap, EveryKindAndModeNameRoundTrips) {
  // Relies on CONTINUATION being the last kind and on the values running from 0 without gaps; a
  // kind added after it would not be visited.
  for (int k = 0; k <= static_cast<int>(BlockKind::CONTINUATION); ++k) {
    const auto kind = static_cast<BlockKind>(k);
    ASSERT_STRNE(block_kind_name(kind), "?") << k;
    EXPECT_EQ(block_kind_from_name(block_kind_name(kind)), kind);
  }
  for (auto mode : {MarkerMode::COUNTS, MarkerMode::HITS, MarkerMode::BITS}) {
    EXPECT_EQ(marker_mode_from_name(marker_mode_name(mode)), mode);
  }
  EXPECT_EQ(results_mode_of(MarkerMode::BITS), 1);
  EXPECT_EQ(results_mode_of(MarkerMode::COUNTS), 2);
}

TEST(BlockMap, MapPathReplacesTheModuleExtension) {
  // Only a dot inside the last path component starts an extension. The dot of the folder a.b and
  // the leading dot of .hidden do not count, so those names get .qbmap appended instead of losing
  // a part.
  const std::pair<const char*, const char*> cases[] = {
      {"bin/LGCHECK.so", "bin/LGCHECK.qbmap"},
      {"bin/ledger", "bin/ledger.qbmap"},
      {"/a.b/ledger", "/a.b/ledger.qbmap"},
      {".hidden", ".hidden.qbmap"},
      {"PAY.dll", "PAY.qbmap"},
  };
  for (const auto& [module, map] : cases) EXPECT_EQ(map_path_for_module(module), map) << module;
}

// Each case breaks one reference of the sample map; the message must say what.
TEST(BlockMap, DecoderRefusesBrokenReferences) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing; each edits the
    // parsed JSON in place.
    void (*breakit)(nlohmann::ordered_json&);
    const char* expected;
  };
  // The limits behind the less obvious cases: block numbers start at 1, so a paragraph pointing at
  // block 0 is refused; lines start at 1 too, so 0 to 12 is no range; and a second block numbered
  // 3 breaks the order, with the message naming the expected 2.
  const Case cases[] = {
      {"format", [](nlohmann::ordered_json& j) { j["format"] = "other"; }, "not a block map"},
      {"version", [](nlohmann::ordered_json& j) { j["version"] = 99; }, "version 99"},
      {"timestamp", [](nlohmann::ordered_json& j) { j["timestamp"] = "2026"; }, "14 digits"},
      {"mode", [](nlohmann::ordered_json& j) { j["mode"] = "fast"; }, "unknown mode"},
      {"count", [](nlohmann::ordered_json& j) { j["item_count"] = 4; }, "4 but there are 3"},
      {"order", [](nlohmann::ordered_json& j) { j["blocks"][1]["number"] = 3; }, "block 2"},
      {"source", [](nlohmann::ordered_json& j) { j["blocks"][0]["source"] = 5; }, "source index 5"},
      {"statement", [](nlohmann::ordered_json& j) { j["blocks"][0]["statements"][0] = 7; },
       "[source, line]"},
      {"lines", [](nlohmann::ordered_json& j) { j["blocks"][2]["first_line"] = 0; }, "not a range"},
      {"arm", [](nlohmann::ordered_json& j) { j["branches"][0]["arms"][1]["block"] = 9; },
       "block 9 does not exist"},
      {"paragraph", [](nlohmann::ordered_json& j) { j["paragraphs"][0]["block"] = 0; },
       "block 0 does not exist"},
      {"kind", [](nlohmann::ordered_json& j) { j["blocks"][0]["kind"] = "loop"; }, "unknown kind"},
      {"missing", [](nlohmann::ordered_json& j) { j.erase("sources"); }, "missing \"sources\""},
      {"negative", [](nlohmann::ordered_json& j) { j["blocks"][0]["last_line"] = -1; },
       "whole number"},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh copy, so it holds a single fault and the expected message cannot
    // come from an earlier edit.
    auto j = nlohmann::ordered_json::parse(encode_map(sample_map()));
    c.breakit(j);
    std::string error;
    EXPECT_FALSE(decode_map(j.dump(), &error)) << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // Text cut off in the middle fails before any field is looked at, and the whole message is
  // compared here, not a part of it.
  EXPECT_FALSE(decode_map("{\"format\": ", &error));
  EXPECT_EQ(error, "not valid JSON");
}

TEST(BlockMap, FilesAreWrittenWholeAndErrorsNameThem) {
  qb::test::TempDir dir;
  const std::string path = dir.file("PAY.qbmap");
  std::string error;
  ASSERT_TRUE(write_map_file(path, sample_map(), &error)) << error;
  // The name with .tmp appended must be gone once the write has succeeded.
  EXPECT_FALSE(qb::test::file_exists(path + ".tmp"));
  auto read = read_map_file(path, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, sample_map());

  EXPECT_FALSE(read_map_file(dir.file("none.qbmap"), &error));
  EXPECT_NE(error.find("none.qbmap"), std::string::npos);
  // Missing parent folders are not created: the write fails, and the message names the file.
  EXPECT_FALSE(write_map_file(dir.file("no/such/dir/x.qbmap"), sample_map(), &error));
  EXPECT_NE(error.find("x.qbmap"), std::string::npos);
}

// Names are bytes: a source in a Latin-1 folder, and program and paragraph names in Latin-1,
// are written (nothing thrown, no temporary left) and read back as the same bytes, in a
// file any JSON reader takes.
TEST(BlockMap, NamesThatAreNotUtf8AreKeptExactly) {
  BlockMap map = sample_map();
  // A hex escape takes in every hex digit that follows it, so the character after each of these
  // bytes must not be one: the dot here, the slash or N below. An A after \xc9 would be read as
  // part of the escape.
  map.module = "CAF\xc9.so";
  // The same folder name twice, first in Latin-1 and then in UTF-8; the two must stay distinct.
  map.sources = {"/src/caf\xe9/PAY.cob", "/src/caf\xc3\xa9/PAYREC.cpy"};
  map.programs[1].name = "PAYS\xc9";
  map.blocks[0].paragraph = "MA\xcdN";
  map.paragraphs[0].name = "MA\xcdN";
  map.branches[0].program = "P\xc1Y";

  std::string error;
  auto decoded = decode_map(encode_map(map), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(*decoded, map);
  const auto j = nlohmann::json::parse(encode_map(map));
  // The stray byte E9 is written as U+10FFE9, a private-use character whose low byte is the
  // original one. F4 8F BF A9 is its UTF-8 form, so the file stays valid JSON.
  EXPECT_EQ(j["sources"][0], "/src/caf\xf4\x8f\xbf\xa9/PAY.cob");
  EXPECT_EQ(j["sources"][1], "/src/caf\xc3\xa9/PAYREC.cpy") << "UTF-8 is written as it is";

  qb::test::TempDir dir;
  // The path holds Latin-1 bytes too, in folder and file name, so writing and reading must pass it
  // on unconverted.
  const std::string folder = dir.file("caf\xe9");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/CAF\xc9.qbmap";
  ASSERT_TRUE(write_map_file(path, map, &error)) << error;
  EXPECT_FALSE(qb::test::file_exists(path + ".tmp"));
  auto read = read_map_file(path, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, map);
}

}  // namespace
}  // namespace qb::qbmap

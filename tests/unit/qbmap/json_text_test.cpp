// Byte strings in the map's JSON: any bytes become text a strict JSON writer accepts, and
// read back as the same bytes; UTF-8 names are written as they are.
#include "json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qb::qbmap {
namespace {

// A strict JSON writer accepts the text (it throws on anything that is not UTF-8).
bool strict_json_accepts(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

TEST(JsonText, AnyBytesRoundTripAndUtf8IsKept) {
  struct Case {
    const char* name;
    std::string bytes;
    bool kept;  // written unchanged
  };
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<Case> cases = {
      {"ascii", "/src/PAY.cob", true},
      {"utf-8 e acute", "/src/caf\xc3\xa9/PAY.cob", true},
      {"utf-8 four bytes", "\xf0\x9f\x93\x81", true},
      {"latin-1 e acute", "/src/caf\xe9/PAY.cob", false},
      {"cut sequence at the end", "ab\xe2\x82", false},
      {"overlong slash", "a\xc0\xaf", false},
      {"utf-8 surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"lone continuation bytes", "\x80\xbf", false},
      // The escape characters themselves are spelt byte by byte, so they read back as they were.
      {"a literal escape character", "x\xf4\x8f\xbe\x80y", false},
      {"the last code point", "\xf4\x8f\xbf\xbf", false},
      {"every byte", every_byte, false},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = bytes_to_json_text(c.bytes);
    EXPECT_TRUE(strict_json_accepts(text));
    EXPECT_EQ(json_text_to_bytes(text), c.bytes);
    EXPECT_EQ(text == c.bytes, c.kept);
  }
}

TEST(JsonText, EachOtherByteIsOnePrivateUseCharacter) {
  // Latin-1 e acute (E9) is U+10FFE9, UTF-8 F4 8F BF A9.
  EXPECT_EQ(bytes_to_json_text("caf\xe9"), "caf\xf4\x8f\xbf\xa9");
  EXPECT_EQ(json_text_to_bytes("caf\xf4\x8f\xbf\xa9"), "caf\xe9");
  // Characters below the escape range are text, not bytes.
  EXPECT_EQ(json_text_to_bytes("\xf4\x8f\xbd\xbf"), "\xf4\x8f\xbd\xbf");  // U+10FF7F
}

}  // namespace
}  // namespace qb::qbmap

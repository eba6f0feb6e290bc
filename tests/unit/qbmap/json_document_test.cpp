// The map's JSON reader against nlohmann's parser, taken as the reference: on a table of
// edge cases and on thousands of mutations of a real map, both accept the same texts and
// read the same values (types, numbers, strings, members, the last of repeated names).
#include "json_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "block_map.h"

namespace qb::qbmap::json {
namespace {

using nlohmann::json;

// Whether the two readings of one text agree; the first difference is put in *why.
bool same(const Value& v, const json& j, std::string* why) {
  // Returns false in every case, so that it can end a return statement or follow || after a
  // comparison; the message is built only when the readings differ.
  auto differ = [&](const std::string& what) {
    *why = what + " (reference: " + j.dump() + ")";
    return false;
  };
  // The reference's type picks the case, and the reader's value has to match it.
  switch (j.type()) {
    case json::value_t::null:
      return v.type() == Type::NULL_VALUE || differ("not null");
    case json::value_t::boolean:
      return v.type() == (j.get<bool>() ? Type::TRUE_VALUE : Type::FALSE_VALUE) ||
             differ("not the same boolean");
    case json::value_t::number_unsigned:
      if (!v.is_unsigned()) return differ("not unsigned");
      return v.as_unsigned() == j.get<uint64_t>() || differ("another unsigned value");
    // The reference uses this type for integers written with a minus sign, "-0" included, so that
    // text must read as NEGATIVE with value 0.
    case json::value_t::number_integer:
      if (v.type() != Type::NEGATIVE) return differ("not a negative integer");
      return v.as_integer() == j.get<int64_t>() || differ("another integer value");
    // Only the type is compared, not the value. Integers too large for 64 bits land here as well:
    // 18446744073709551616 is one more than uint64_t holds, and the reference reads it as a float.
    case json::value_t::number_float:
      return v.type() == Type::FLOAT || differ("not a float");
    case json::value_t::string:
      if (!v.is_string()) return differ("not a string");
      return v.as_string() == j.get<std::string>() || differ("another string");
    case json::value_t::array: {
      if (!v.is_array() || v.size() != j.size()) return differ("not the same array");
      size_t k = 0;
      for (const Value e : v) {
        // Indexing reaches the element that iterating reaches.
        if (v[k].type() != e.type() || v[k].size() != e.size()) return differ("v[k] is another");
        // k moves on only here, after v[k] was checked, so iterator, index and reference stay on
        // the same element.
        if (!same(e, j[k++], why)) return false;
      }
      return true;
    }
    case json::value_t::object: {
      if (!v.is_object()) return differ("not an object");
      // The reference keeps a repeated name once, with its last value: for {"a":1,"a":2} it holds
      // a = 2, so find must return the second member. Member counts are not compared.
      for (const auto& [key, value] : j.items()) {
        // find fills in an existing Value, so this one starts as a copy of the object and is
        // overwritten.
        Value member = v;
        if (!v.find(key, &member)) return differ("no member " + key);
        if (!same(member, value, why)) return false;
      }
      // A raw control byte may not stand in a JSON string, so no accepted text can spell this name
      // as it is here.
      Value none = v;
      return !v.find("\x01not a member", &none) || differ("a member that is not there");
    }
    default:
      return differ("an unexpected reference type");
  }
}

void expect_agreement(const std::string& text) {
  // The last argument turns exceptions off: a refused text gives a discarded value instead.
  json reference = json::parse(text, nullptr, false);
  Document document;
  const bool accepted = document.parse(text);
  // A failed ASSERT leaves only this helper, not the test that called it; a caller that loops has
  // to check for it.
  ASSERT_EQ(accepted, !reference.is_discarded()) << "text: " << testing::PrintToString(text);
  if (!accepted) return;
  std::string why;
  EXPECT_TRUE(same(document.root(), reference, &why))
      << why << "; text: " << testing::PrintToString(text);
}

TEST(JsonDocument, AgreesWithTheReferenceOnEdgeCases) {
  const char* cases[] = {
      // values and whitespace
      "0",
      "-0",
      "1",
      "  \t\r\n 7 \n",
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "True",
      "\"\"",
      "[]",
      "{}",
      "[ ]",
      "{ }",
      "[1,2,3]",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{1:2}",
      "{\"a\":1 \"b\":2}",
      "[1 2]",
      "[[[[]]]]",
      "[{}, [], {\"x\": [{}]}]",
      "",
      " ",
      "1 2",
      "{} x",
      "[] ]",
      "]",
      "{",
      "[",
      "\"open",
      // numbers
      "01",
      "-01",
      "00",
      "1.",
      ".5",
      "1.5",
      "-1.5e3",
      "1e5",
      "1E+5",
      "1e-5",
      "1e",
      "1e+",
      "-",
      "--1",
      "+1",
      "0x10",
      "18446744073709551615",
      "18446744073709551616",
      "9223372036854775807",
      "-9223372036854775808",
      "-9223372036854775809",
      "4294967296",
      "1.0",
      "[-0, 0, -1]",
      // strings and escapes
      "\"a\\\"b\"",
      "\"\\\\\"",
      "\"\\/\"",
      "\"\\b\\f\\n\\r\\t\"",
      "\"\\x\"",
      "\"\\u0041\"",
      "\"\\u00e9\"",
      "\"\\u0000\"",
      "\"\\uD83D\\uDE00\"",
      "\"\\uD83D\"",
      "\"\\uDE00\"",
      "\"\\uD83Dx\"",
      "\"\\uD83D\\u0041\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"tab\there\"",
      "\"line\nbreak\"",
      "\"\x7f\"",
      "\"caf\xc3\xa9\"",
      "\"\xc3\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf4\x8f\xbf\xbf\"",
      "\"\xe2\x82\xac\"",
      "\"\xff\"",
      "\"\xf0\x9f\x98\x80\"",
      "\"mixed \\n and caf\xc3\xa9\"",
      // objects: repeated names, names with escapes
      "{\"a\":1,\"a\":2}",
      "{\"a\":1,\"b\":2,\"a\":3}",
      "{\"\\u0061\":1}",
      "{\"\":0}",
      "{\"k\\n\":1}",
      // a byte order mark
      "\xef\xbb\xbf{}",
      "\xef\xbb{}",
      " \xef\xbb\xbf{}",
  };
  for (const char* c : cases) expect_agreement(c);
  // The length is given because the literal would otherwise end at its NUL. The 12 bytes count
  // both quotes, and the raw NUL inside is a control character that JSON does not allow in a
  // string.
  expect_agreement(std::string("\"nul\0inside\"", 12));
  // same() calls itself once per level, so values are compared at this moderate depth, while the
  // million levels below are checked for acceptance alone.
  expect_agreement(std::string(2000, '[') + std::string(2000, ']'));
  // Nesting costs no stack: a deep document is read, and refused when it does not close.
  Document deep;
  EXPECT_TRUE(deep.parse(std::string(1000000, '[') + std::string(1000000, ']')));
  // One closing bracket short, parsed by the Document that has just accepted the complete text.
  EXPECT_FALSE(deep.parse(std::string(1000000, '[') + std::string(999999, ']')));
}

// A map as qbcobc writes it, then single-byte changes, insertions and cuts of it.
TEST(JsonDocument, AgreesWithTheReferenceOnMutatedMaps) {
  BlockMap map;
  map.module = "PAY.so";
  map.timestamp = "20261224081500";
  map.item_count = 2;
  // The byte E9 is not UTF-8 here, so the encoded map holds a four-byte private-use character for
  // the mutations to damage.
  map.sources = {"/src/caf\xe9/PAY.cob"};
  map.programs = {{"PAY", "", 0, 2}};
  map.blocks = {{1, "PAY", "", "MAIN", BlockKind::PARAGRAPH, 0, 10, 12, {{0, 11}}},
                {2, "PAY", "", "MAIN", BlockKind::THEN, 0, 12, 12, {{0, 12}}}};
  map.paragraphs = {{"PAY", "", "MAIN", 0, 10, 14, 1}};
  map.branches = {{"IF", "PAY", 0, 11, {{2, BlockKind::THEN}}}};
  const std::string text = encode_map(map);
  // The unchanged map comes first, to show that the starting text itself is read alike.
  expect_agreement(text);
  // Characters that matter to a JSON reader: punctuation, digits, the letters of true, false and
  // null, and single bytes of multi-byte UTF-8 sequences, which mostly make the text invalid.
  const std::string alphabet = "{}[]\",:\\-+.eE0123456789 \nuntrfals\xc3\xa9\xf4\x8f";
  // A fixed seed, and an engine whose sequence the C++ standard defines, give the same mutations
  // in every run.
  std::mt19937 rng(20270102);
  for (int k = 0; k < 4000; ++k) {
    std::string t = text;
    // Below the size, so t[at] exists and an insertion goes before an existing character, never at
    // the very end.
    const size_t at = rng() % t.size();
    const char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 4) {
      case 0:
        t[at] = c;
        break;
      case 1:
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c);
        break;
      case 2:
        // Removes one to three bytes; erase stops at the end of the text, so at the last position
        // just one goes.
        t.erase(at, 1 + rng() % 3);
        break;
      default:
        // Keeps the first at bytes; with at = 0 the text is empty, which both readers must refuse.
        t.resize(at);
        break;
    }
    expect_agreement(t);
    // Stops at the first text on which acceptance differs, instead of repeating the failure for
    // thousands more.
    if (HasFatalFailure()) return;
  }
}

TEST(JsonDocument, ReadsAgainAfterARefusal) {
  Document document;
  // Ends with an array and an object still open; nothing of them may show in the next parse of the
  // same Document.
  EXPECT_FALSE(document.parse("{\"a\": [1, 2"));
  ASSERT_TRUE(document.parse("{\"a\": [1, \"x\\ny\"]}"));
  Value a = document.root();
  ASSERT_TRUE(document.root().find("a", &a));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].as_unsigned(), 1u);
  // The JSON text holds a backslash and an n, which as_string gives back as one newline.
  EXPECT_EQ(a[1].as_string(), "x\ny");
}

}  // namespace
}  // namespace qb::qbmap::json

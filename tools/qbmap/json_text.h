// Names in the map's JSON are bytes (file names, and words of sources in any encoding), but
// JSON text is Unicode. These turn any byte string into text a JSON writer accepts and back,
// without loss: valid UTF-8 stays as it is, and each other byte B is written as the private
// use character U+10FF00 + B (U+10FF80 .. U+10FFFF), a character itself spelt byte by byte.
#pragma once

#include <string>

namespace qb::qbmap {

inline constexpr char32_t BYTE_ESCAPE_BASE = 0x10FF00;

// Valid UTF-8 for any bytes; plain UTF-8 without U+10FF80 .. U+10FFFF is returned unchanged.
std::string bytes_to_json_text(const std::string& bytes);

// The inverse: U+10FF80 .. U+10FFFF back to the bytes they stand for; all else unchanged.
std::string json_text_to_bytes(const std::string& text);

}  // namespace qb::qbmap

// Lossless byte strings in JSON text: private use escapes for bytes that are not UTF-8.
#include "json_text.h"

#include <cstddef>
#include <cstdint>

namespace qb::qbmap {
namespace {

// The length of the well-formed UTF-8 sequence at bytes[at] (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0; its code point in *code.
size_t sequence_at(const std::string& bytes, size_t at, char32_t* code) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t b0 = byte(at);
  if (b0 < 0x80) {
    *code = b0;
    return 1;
  }
  size_t length;
  char32_t value;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t b = byte(at + k);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  *code = value;
  return length;
}

void append_utf8(std::string& out, char32_t code) {
  // Only used for U+10FF80 .. U+10FFFF: four bytes.
  out += static_cast<char>(0xF0 | (code >> 18));
  out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

bool is_escape(char32_t code) { return code >= BYTE_ESCAPE_BASE + 0x80 && code <= 0x10FFFF; }

}  // namespace

std::string bytes_to_json_text(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    char32_t code = 0;
    const size_t length = sequence_at(bytes, at, &code);
    if (length > 0 && !is_escape(code)) {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    // A byte that is not UTF-8, or one of a character that would read as an escape: each
    // of its bytes is escaped, so that reading back gives the same bytes.
    const size_t count = length > 0 ? length : 1;
    for (size_t k = 0; k < count; ++k)
      append_utf8(out, BYTE_ESCAPE_BASE + static_cast<uint8_t>(bytes[at + k]));
    at += count;
  }
  return out;
}

std::string json_text_to_bytes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const size_t length = sequence_at(text, at, &code);
    if (length == 4 && is_escape(code)) {
      out += static_cast<char>(code - BYTE_ESCAPE_BASE);
      at += 4;
      continue;
    }
    // Anything else, well formed or not, is kept as it is.
    const size_t count = length > 0 ? length : 1;
    out.append(text, at, count);
    at += count;
  }
  return out;
}

}  // namespace qb::qbmap

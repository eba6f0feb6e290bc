// Byte helpers for fixed layouts: big-endian, little-endian and native loads and stores
// over byte spans. Every on-disk and peer-visible record goes through these; nothing
// copies structs or relies on struct layout.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qb {

using Bytes = std::span<uint8_t>;
using ConstBytes = std::span<const uint8_t>;

// A field of a fixed layout: its offset and width within the record.
struct Field {
  size_t offset;
  size_t width;
  constexpr size_t end() const { return offset + width; }
};

inline uint16_t load_be16(ConstBytes b, size_t off) {
  assert(off + 2 <= b.size());
  return static_cast<uint16_t>((uint16_t{b[off]} << 8) | b[off + 1]);
}
inline uint32_t load_be24(ConstBytes b, size_t off) {
  assert(off + 3 <= b.size());
  return (uint32_t{b[off]} << 16) | (uint32_t{b[off + 1]} << 8) | b[off + 2];
}
inline uint32_t load_be32(ConstBytes b, size_t off) {
  assert(off + 4 <= b.size());
  return (uint32_t{b[off]} << 24) | (uint32_t{b[off + 1]} << 16) | (uint32_t{b[off + 2]} << 8) |
         b[off + 3];
}
inline uint64_t load_be64(ConstBytes b, size_t off) {
  return (uint64_t{load_be32(b, off)} << 32) | load_be32(b, off + 4);
}
inline void store_be16(Bytes b, size_t off, uint16_t v) {
  assert(off + 2 <= b.size());
  b[off] = static_cast<uint8_t>(v >> 8);
  b[off + 1] = static_cast<uint8_t>(v);
}
inline void store_be24(Bytes b, size_t off, uint32_t v) {
  assert(off + 3 <= b.size());
  b[off] = static_cast<uint8_t>(v >> 16);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
  b[off + 2] = static_cast<uint8_t>(v);
}
inline void store_be32(Bytes b, size_t off, uint32_t v) {
  assert(off + 4 <= b.size());
  b[off] = static_cast<uint8_t>(v >> 24);
  b[off + 1] = static_cast<uint8_t>(v >> 16);
  b[off + 2] = static_cast<uint8_t>(v >> 8);
  b[off + 3] = static_cast<uint8_t>(v);
}
inline void store_be64(Bytes b, size_t off, uint64_t v) {
  store_be32(b, off, static_cast<uint32_t>(v >> 32));
  store_be32(b, off + 4, static_cast<uint32_t>(v));
}

inline uint16_t load_le16(ConstBytes b, size_t off) {
  assert(off + 2 <= b.size());
  return static_cast<uint16_t>(b[off] | (uint16_t{b[off + 1]} << 8));
}
inline uint32_t load_le32(ConstBytes b, size_t off) {
  assert(off + 4 <= b.size());
  return b[off] | (uint32_t{b[off + 1]} << 8) | (uint32_t{b[off + 2]} << 16) |
         (uint32_t{b[off + 3]} << 24);
}
inline void store_le16(Bytes b, size_t off, uint16_t v) {
  assert(off + 2 <= b.size());
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(Bytes b, size_t off, uint32_t v) {
  assert(off + 4 <= b.size());
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
  b[off + 2] = static_cast<uint8_t>(v >> 16);
  b[off + 3] = static_cast<uint8_t>(v >> 24);
}

// Native byte order: the order of the machine the library runs on (little-endian on
// x86-64). Used for the fields that the layouts mark "native".
inline uint16_t load_native16(ConstBytes b, size_t off) {
  if constexpr (std::endian::native == std::endian::little) return load_le16(b, off);
  return load_be16(b, off);
}
inline uint32_t load_native32(ConstBytes b, size_t off) {
  if constexpr (std::endian::native == std::endian::little) return load_le32(b, off);
  return load_be32(b, off);
}
inline void store_native16(Bytes b, size_t off, uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) return store_le16(b, off, v);
  store_be16(b, off, v);
}
inline void store_native32(Bytes b, size_t off, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return store_le32(b, off, v);
  store_be32(b, off, v);
}

// Text fields: fixed width, space-padded.
inline void store_text(Bytes b, Field f, std::string_view text, char pad = ' ') {
  assert(f.end() <= b.size());
  size_t n = text.size() < f.width ? text.size() : f.width;
  std::memcpy(b.data() + f.offset, text.data(), n);
  std::memset(b.data() + f.offset + n, static_cast<unsigned char>(pad), f.width - n);
}
inline std::string_view load_text(ConstBytes b, Field f) {
  assert(f.end() <= b.size());
  return {reinterpret_cast<const char*>(b.data() + f.offset), f.width};
}

// The field's bytes as a sub-span.
inline Bytes field_bytes(Bytes b, Field f) { return b.subspan(f.offset, f.width); }
inline ConstBytes field_bytes(ConstBytes b, Field f) { return b.subspan(f.offset, f.width); }

// Views a char area as bytes and back.
inline Bytes as_bytes(char* p, size_t n) { return {reinterpret_cast<uint8_t*>(p), n}; }
inline ConstBytes as_bytes(const char* p, size_t n) {
  return {reinterpret_cast<const uint8_t*>(p), n};
}

}  // namespace qb

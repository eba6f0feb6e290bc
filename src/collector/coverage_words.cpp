// Coverage buffers a machine word at a time. Words are loaded and stored with memcpy, so
// buffers need no alignment. The population count uses the processor's instruction where
// the processor has one (chosen once, at the first call) and a word-wide sum of bits
// elsewhere; a byte-wise library call was most of the end of a run's time.
#include "collector/coverage_words.h"

#include <cstring>

namespace qb::collector {
namespace {

constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

uint64_t load_word(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

void store_word(uint8_t* p, uint64_t word) { std::memcpy(p, &word, sizeof word); }

uint32_t portable_popcount(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((x * ONES) >> 56);
}

}  // namespace

uint32_t count_set_bits_portable(const uint8_t* data, size_t size) {
  uint32_t total = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) total += portable_popcount(load_word(data + i));
  for (; i < size; ++i) total += portable_popcount(data[i]);
  return total;
}

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) uint32_t count_bits_instruction(const uint8_t* data,
                                                                  size_t size) {
  uint64_t total = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8)
    total += static_cast<uint64_t>(__builtin_popcountll(load_word(data + i)));
  for (; i < size; ++i) total += static_cast<uint64_t>(__builtin_popcount(data[i]));
  return static_cast<uint32_t>(total);
}

using CountBits = uint32_t (*)(const uint8_t*, size_t);
CountBits chosen_count_bits() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? count_bits_instruction : count_set_bits_portable;
}
#else
using CountBits = uint32_t (*)(const uint8_t*, size_t);
CountBits chosen_count_bits() { return count_set_bits_portable; }
#endif

// The high bit of each byte of the word that is not zero; the others clear.
uint64_t nonzero_bytes(uint64_t word) {
  return (((word & ~HIGH_BITS) + ~HIGH_BITS) | word) & HIGH_BITS;
}

// The 8 flags of nonzero_bytes packed into the low 8 bits, byte 0 (lowest address on a
// little-endian machine) in bit 0.
uint32_t packed_flags(uint64_t flags) {
  return static_cast<uint32_t>(((flags >> 7) * 0x0102040810204080ULL) >> 56);
}

constexpr bool LITTLE_ENDIAN_WORDS = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace

uint32_t count_set_bits(const uint8_t* data, size_t size) {
  static const CountBits count = chosen_count_bits();
  return count(data, size);
}

uint32_t count_nonzero_cells(const uint8_t* data, size_t cells) {
  uint32_t executed = 0;
  size_t cell = 0;
  if constexpr (LITTLE_ENDIAN_WORDS) {
    // 8 cells (24 bytes, three words) at a time: a flag per non-zero byte, 24 flags in
    // address order, then one flag per cell whose three bytes have any.
    constexpr uint32_t CELL_LOW_BITS = 0x249249;  // bits 0, 3, 6, ..., 21
    for (; cell + 8 <= cells; cell += 8) {
      const uint8_t* p = data + 3 * cell;
      uint32_t bytes = packed_flags(nonzero_bytes(load_word(p))) |
                       (packed_flags(nonzero_bytes(load_word(p + 8))) << 8) |
                       (packed_flags(nonzero_bytes(load_word(p + 16))) << 16);
      uint32_t any = (bytes | bytes >> 1 | bytes >> 2) & CELL_LOW_BITS;
      executed += portable_popcount(any);
    }
  }
  for (const uint8_t* p = data + 3 * cell; cell < cells; ++cell, p += 3) {
    if ((p[0] | p[1] | p[2]) != 0) ++executed;
  }
  return executed;
}

void or_bytes(uint8_t* data, const uint8_t* stored, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) store_word(data + i, load_word(data + i) | load_word(stored + i));
  for (; i < size; ++i) data[i] |= stored[i];
}

void add_cell_counts(uint8_t* data, const uint8_t* stored, size_t cells, uint32_t limit) {
  size_t cell = 0;
  // Stored counts are mostly zero (items a run never reached): 8 cells at a time are
  // skipped while all their stored bytes are zero; the others are added cell by cell.
  while (cell < cells) {
    const uint8_t* s = stored + 3 * cell;
    if (cell + 8 <= cells && (load_word(s) | load_word(s + 8) | load_word(s + 16)) == 0) {
      cell += 8;
      continue;
    }
    size_t end = cell + 8 <= cells ? cell + 8 : cells;
    for (; cell < end; ++cell) {
      const uint8_t* from = stored + 3 * cell;
      uint32_t add = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
      if (add == 0) continue;
      uint8_t* to = data + 3 * cell;
      uint32_t sum = (uint32_t{to[0]} << 16 | uint32_t{to[1]} << 8 | to[2]) + add;
      if (sum > limit) sum = limit;
      to[0] = static_cast<uint8_t>(sum >> 16);
      to[1] = static_cast<uint8_t>(sum >> 8);
      to[2] = static_cast<uint8_t>(sum);
    }
  }
}

}  // namespace qb::collector

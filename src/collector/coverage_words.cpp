// Coverage buffers a machine word at a time. Words are loaded and stored with memcpy, so
// buffers need no alignment. The population count uses the processor's instruction where
// the processor has one (chosen once, at the first call) and a word-wide sum of bits
// elsewhere; a byte-wise library call was most of the end of a run's time.
#include "collector/coverage_words.h"

#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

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
#if defined(__SSE2__)
  // 16 cells (48 bytes, three vectors) at a time: a flag per zero byte from the vector
  // compare, 48 flags in address order, then one flag per cell with any non-zero byte.
  constexpr uint64_t CELL_LOW_BITS_16 = 0x249249249249ULL;  // bits 0, 3, ..., 45
  constexpr uint64_t ALL_48 = 0xFFFFFFFFFFFFULL;
  const __m128i zero = _mm_setzero_si128();
  for (; cell + 16 <= cells; cell += 16) {
    const uint8_t* p = data + 3 * cell;
    auto zeros = [&](const uint8_t* at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return static_cast<uint64_t>(
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
    };
    uint64_t bytes = ~(zeros(p) | (zeros(p + 16) << 16) | (zeros(p + 32) << 32)) & ALL_48;
    executed += portable_popcount((bytes | bytes >> 1 | bytes >> 2) & CELL_LOW_BITS_16);
  }
#endif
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

uint32_t add_cell_counts_portable(uint8_t* data, const uint8_t* stored, size_t cells,
                                  uint32_t limit) {
  uint32_t executed = 0;
  size_t cell = 0;
  // Stored counts are mostly zero (items a run never reached): 8 cells at a time are
  // skipped while all their stored bytes are zero; the others are added cell by cell.
  while (cell < cells) {
    const uint8_t* s = stored + 3 * cell;
    if (cell + 8 <= cells && (load_word(s) | load_word(s + 8) | load_word(s + 16)) == 0) {
      executed += count_nonzero_cells(data + 3 * cell, 8);
      cell += 8;
      continue;
    }
    size_t end = cell + 8 <= cells ? cell + 8 : cells;
    for (; cell < end; ++cell) {
      const uint8_t* from = stored + 3 * cell;
      uint32_t add = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
      uint8_t* to = data + 3 * cell;
      uint32_t sum = (uint32_t{to[0]} << 16 | uint32_t{to[1]} << 8 | to[2]) + add;
      if (sum > limit) sum = limit;
      if (sum != 0) ++executed;
      if (add == 0) continue;
      to[0] = static_cast<uint8_t>(sum >> 16);
      to[1] = static_cast<uint8_t>(sum >> 8);
      to[2] = static_cast<uint8_t>(sum);
    }
  }
  return executed;
}

uint32_t merge_cell_counts_portable(uint8_t* out, const uint8_t* data, const uint8_t* stored,
                                    size_t cells, uint32_t limit, uint32_t* data_executed) {
  uint32_t executed = 0;
  uint32_t ran = 0;
  for (size_t cell = 0; cell < cells; ++cell) {
    const uint8_t* from = stored + 3 * cell;
    const uint8_t* now = data + 3 * cell;
    uint32_t add = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
    uint32_t count = uint32_t{now[0]} << 16 | uint32_t{now[1]} << 8 | now[2];
    uint32_t sum = count + add;
    if (sum > limit) sum = limit;
    if (count != 0) ++ran;
    if (sum != 0) ++executed;
    uint8_t* to = out + 3 * cell;
    to[0] = static_cast<uint8_t>(sum >> 16);
    to[1] = static_cast<uint8_t>(sum >> 8);
    to[2] = static_cast<uint8_t>(sum);
  }
  *data_executed = ran;
  return executed;
}

namespace {

using AddCells = uint32_t (*)(uint8_t*, const uint8_t*, size_t, uint32_t);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 4 cells (12 bytes) at a time: each spread into a 32-bit lane, added, held at the limit
// and packed back. A vector load reads 16 bytes, so the last cells, where fewer remain,
// go the portable way.
__attribute__((target("sse4.1,popcnt"))) uint32_t add_cell_counts_vector(uint8_t* data,
                                                                         const uint8_t* stored,
                                                                         size_t cells,
                                                                         uint32_t limit) {
  const __m128i to_lanes = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i to_cells = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i largest = _mm_set1_epi32(static_cast<int>(limit));
  const __m128i zero = _mm_setzero_si128();
  uint32_t executed = 0;
  size_t cell = 0;
  for (; 3 * cell + 16 <= 3 * cells; cell += 4) {
    auto* d = reinterpret_cast<__m128i*>(data + 3 * cell);
    __m128i stored_cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 3 * cell));
    __m128i data_cells = _mm_loadu_si128(d);
    __m128i sum = _mm_add_epi32(_mm_shuffle_epi8(data_cells, to_lanes),
                                _mm_shuffle_epi8(stored_cells, to_lanes));
    sum = _mm_min_epu32(sum, largest);
    int zero_lanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sum, zero)));
    executed += 4 - static_cast<uint32_t>(__builtin_popcount(static_cast<unsigned>(zero_lanes)));
    __m128i packed = _mm_shuffle_epi8(sum, to_cells);
    // Exactly the 12 bytes are written (8 + 4): a 16-byte store would overlap the next
    // group's load, which the processor then cannot serve from its store buffer.
    _mm_storel_epi64(d, packed);
    uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
    std::memcpy(data + 3 * cell + 8, &last, sizeof last);
  }
  return executed +
         add_cell_counts_portable(data + 3 * cell, stored + 3 * cell, cells - cell, limit);
}

AddCells chosen_add_cells() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") ? add_cell_counts_vector : add_cell_counts_portable;
}

// merge_cell_counts, 4 cells at a time as add_cell_counts_vector, counting this run's
// non-zero cells from the same loads. The 12 bytes of a group are stored as 8 + 4 for the
// same reason as there (out may be data).
__attribute__((target("sse4.1,popcnt"))) uint32_t merge_cell_counts_vector(
    uint8_t* out, const uint8_t* data, const uint8_t* stored, size_t cells, uint32_t limit,
    uint32_t* data_executed) {
  const __m128i to_lanes = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i to_cells = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i largest = _mm_set1_epi32(static_cast<int>(limit));
  const __m128i zero = _mm_setzero_si128();
  // The zero cells, counted per lane in vectors (a compare gives -1 per zero lane): no
  // mask extraction per group. Each lane counts at most one cell per group, so 32 bits
  // hold any buffer a 4-byte size can describe.
  __m128i idle = zero;
  __m128i empty = zero;
  size_t cell = 0;
  for (; 3 * cell + 16 <= 3 * cells; cell += 4) {
    __m128i stored_cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 3 * cell));
    __m128i data_cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 3 * cell));
    __m128i now = _mm_shuffle_epi8(data_cells, to_lanes);
    __m128i sum = _mm_add_epi32(now, _mm_shuffle_epi8(stored_cells, to_lanes));
    sum = _mm_min_epu32(sum, largest);
    idle = _mm_add_epi32(idle, _mm_cmpeq_epi32(now, zero));
    empty = _mm_add_epi32(empty, _mm_cmpeq_epi32(sum, zero));
    __m128i packed = _mm_shuffle_epi8(sum, to_cells);
    uint8_t* to = out + 3 * cell;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
    uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
    std::memcpy(to + 8, &last, sizeof last);
  }
  auto lanes_total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return 0u - static_cast<uint32_t>(_mm_cvtsi128_si32(v));  // lanes hold minus the count
  };
  uint32_t grouped = static_cast<uint32_t>(cell);
  uint32_t ran = grouped - lanes_total(idle);
  uint32_t executed = grouped - lanes_total(empty);
  uint32_t rest_ran = 0;
  executed += merge_cell_counts_portable(out + 3 * cell, data + 3 * cell, stored + 3 * cell,
                                         cells - cell, limit, &rest_ran);
  *data_executed = ran + rest_ran;
  return executed;
}

using MergeCells = uint32_t (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, uint32_t,
                                uint32_t*);
MergeCells chosen_merge_cells() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") ? merge_cell_counts_vector : merge_cell_counts_portable;
}
#else
AddCells chosen_add_cells() { return add_cell_counts_portable; }
using MergeCells = uint32_t (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, uint32_t,
                                uint32_t*);
MergeCells chosen_merge_cells() { return merge_cell_counts_portable; }
#endif

}  // namespace

uint32_t add_cell_counts(uint8_t* data, const uint8_t* stored, size_t cells, uint32_t limit) {
  static const AddCells add = chosen_add_cells();
  return add(data, stored, cells, limit);
}

uint32_t merge_cell_counts(uint8_t* out, const uint8_t* data, const uint8_t* stored, size_t cells,
                           uint32_t limit, uint32_t* data_executed) {
  static const MergeCells merge = chosen_merge_cells();
  return merge(out, data, stored, cells, limit, data_executed);
}

}  // namespace qb::collector

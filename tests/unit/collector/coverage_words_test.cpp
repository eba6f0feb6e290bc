// Word-at-a-time counting and merging of coverage buffers, against the byte-by-byte
// definitions, over lengths around the word and 8-cell boundaries, at every offset from
// an aligned address, with sparse, dense and saturating contents.
#include "collector/coverage_words.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace qb::collector::testing {
namespace {

// Reference result for count_set_bits: adds up the one bits byte by byte. Here size is a number of
// bytes, and a size of 0 gives 0.
uint32_t bits_by_byte(const std::vector<uint8_t>& data, size_t from, size_t size) {
  uint32_t total = 0;
  for (size_t i = from; i < from + size; ++i)
    total += static_cast<uint32_t>(std::popcount(data[i]));
  return total;
}

// Reference result for the cell counts. A cell is three bytes and counts once if any of them is
// non-zero, so 00 00 05 00 00 00 gives 1. The start is a byte offset, but the length is in cells.
uint32_t cells_by_cell(const std::vector<uint8_t>& data, size_t from, size_t cells) {
  uint32_t total = 0;
  for (size_t c = 0; c < cells; ++c) {
    const uint8_t* p = data.data() + from + 3 * c;
    total += (p[0] | p[1] | p[2]) != 0;
  }
  return total;
}

// Reads a cell as a 24-bit number, most significant byte first: 7F FF FF is 8388607.
uint32_t cell(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// Random bytes where roughly one in `density` is not zero (and those often 0xFF).
std::vector<uint8_t> random_bytes(std::mt19937& random, size_t size, unsigned density) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    // Skipped bytes keep the vector's initial zero. A density of 1 skips none, while 40 leaves
    // long stretches of zeros.
    if (random() % density != 0) continue;
    b = random() % 2 ? 0xFF : static_cast<uint8_t>(random());
  }
  return bytes;
}

// The same numbers serve as byte lengths for the bit functions and as cell counts for the cell
// functions.
constexpr size_t kSizes[] = {0,  1,  2,  3,  7,  8,  9,  15,  16,  17,
                             23, 24, 25, 31, 47, 48, 49, 100, 1000};
constexpr unsigned kDensities[] = {1, 3, 40};

TEST(CoverageWords, CountsAgreeWithTheByteByByteDefinitions) {
  // The fixed seed gives the same contents on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (size_t size : kSizes) {
    for (unsigned density : kDensities) {
      for (size_t offset = 0; offset < 8; ++offset) {
        // Room for the largest use, size cells of three bytes after the offset, plus one more byte
        // that a count reading too far could pick up.
        std::vector<uint8_t> data = random_bytes(random, offset + 3 * size + 1, density);
        EXPECT_EQ(count_set_bits(data.data() + offset, size), bits_by_byte(data, offset, size))
            << size << " " << offset;
        EXPECT_EQ(count_set_bits_portable(data.data() + offset, size),
                  bits_by_byte(data, offset, size))
            << size << " " << offset;
        EXPECT_EQ(count_nonzero_cells(data.data() + offset, size),
                  cells_by_cell(data, offset, size))
            << size << " " << offset;
      }
    }
  }
}

TEST(CoverageWords, EachByteOfACellMakesItExecuted) {
  // One non-zero byte at every position of 9 cells (crossing a word and an 8-cell group).
  for (size_t at = 0; at < 27; ++at) {
    // Lowest bit alone, highest bit alone and all bits, so that no single bit of a byte is relied
    // on to mark the cell.
    for (uint8_t value : {uint8_t{1}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> data(27, 0);
      data[at] = value;
      EXPECT_EQ(count_nonzero_cells(data.data(), 9), 1u) << at;
      // Cell at / 3 holds the byte, so this range stops just before it. For at = 7 the two cells
      // counted are bytes 0 to 5, all zero.
      EXPECT_EQ(count_nonzero_cells(data.data(), at / 3), 0u) << "cells before it: " << at;
    }
  }
  std::vector<uint8_t> full(27, 0xFF);
  EXPECT_EQ(count_nonzero_cells(full.data(), 9), 9u);
  EXPECT_EQ(count_set_bits(full.data(), 27), 216u);
}

TEST(CoverageWords, MergesAgreeWithTheByteByByteDefinitions) {
  std::mt19937 random(11);
  // The largest value three bytes can hold, 2^24 - 1.
  constexpr uint32_t kLimit = 16777215;
  for (size_t size : kSizes) {
    for (unsigned density : kDensities) {
      for (size_t offset = 0; offset < 8; offset += 3) {
        std::vector<uint8_t> data = random_bytes(random, offset + 3 * size + 1, density);
        std::vector<uint8_t> stored = random_bytes(random, offset + 3 * size + 1, density);

        std::vector<uint8_t> ored = data;
        or_bytes(ored.data() + offset, stored.data() + offset, size);
        for (size_t i = 0; i < ored.size(); ++i) {
          bool inside = i >= offset && i < offset + size;
          // Only size bytes are merged here, not size cells; the rest of the buffer must keep its
          // old contents.
          ASSERT_EQ(ored[i], inside ? data[i] | stored[i] : data[i]) << size << " " << i;
        }

        for (auto add : {add_cell_counts, add_cell_counts_portable}) {
          // A fresh copy for each form, because the addition overwrites its first argument.
          std::vector<uint8_t> added = data;
          uint32_t executed = add(added.data() + offset, stored.data() + offset, size, kLimit);
          // The returned count describes the cells after the addition, so the reference runs over
          // the result.
          EXPECT_EQ(executed, cells_by_cell(added, offset, size)) << size << " " << offset;
          for (size_t c = 0; c < size; ++c) {
            size_t at = offset + 3 * c;
            // Two full cells add up to 33554430, which fits in 32 bits, so the sum cannot wrap
            // before it is compared with the limit.
            uint32_t sum = cell(&data[at]) + cell(&stored[at]);
            ASSERT_EQ(cell(&added[at]), sum > kLimit ? kLimit : sum) << size << " " << c;
          }
          for (size_t i = offset + 3 * size; i < added.size(); ++i) ASSERT_EQ(added[i], data[i]);
          for (size_t i = 0; i < offset; ++i) ASSERT_EQ(added[i], data[i]);
        }
      }
    }
  }
}

TEST(CoverageWords, CountsAreHeldAtTheLimit) {
  // Three cells: 16777214 + 3 passes the limit and is held at 16777215; 5 + 0 stays 5; 7FFFFF + 2
  // becomes 800001, with the carry running through all three bytes.
  std::vector<uint8_t> data = {0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x05, 0x7F, 0xFF, 0xFF};
  std::vector<uint8_t> stored = {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  EXPECT_EQ(add_cell_counts(data.data(), stored.data(), 3, 16777215), 3u);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x80, 0x00, 0x01}));
  std::vector<uint8_t> low = {0x00, 0x00, 0x09};
  std::vector<uint8_t> more = {0x00, 0x00, 0x09};
  // The limit is the caller's, not fixed at the cell's capacity: 9 + 9 is held at 10.
  add_cell_counts(low.data(), more.data(), 1, 10);
  EXPECT_EQ(low[2], 10);
}

// The end of run's one-sweep merge: into a separate area and in place, the vector and the
// portable form, against the byte-by-byte definitions of both counts and the sums.
TEST(CoverageWords, MergeIntoAnotherAreaAgreesWithTheDefinitions) {
  std::mt19937 random(12);
  constexpr uint32_t kLimit = 16777215;
  using Merge = uint32_t (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, uint32_t, uint32_t*);
  for (size_t size : kSizes) {
    for (unsigned density : kDensities) {
      for (size_t offset = 0; offset < 8; offset += 3) {
        std::vector<uint8_t> data = random_bytes(random, offset + 3 * size + 1, density);
        std::vector<uint8_t> stored = random_bytes(random, offset + 3 * size + 1, density);
        for (Merge merge : {merge_cell_counts, merge_cell_counts_portable}) {
          // In place, the target and the data argument are the same address, so each cell has to
          // be read before it is overwritten.
          for (bool in_place : {false, true}) {
            std::vector<uint8_t> now = data;
            // The filler makes a write outside the cells visible in the separate area.
            std::vector<uint8_t> out(data.size(), 0xA5);
            uint8_t* target = in_place ? now.data() + offset : out.data() + offset;
            // More than the 1000 cells of the largest size, so a merge that left it unset or added
            // to it would fail, even with no cells.
            uint32_t ran = 12345;
            uint32_t executed =
                merge(target, now.data() + offset, stored.data() + offset, size, kLimit, &ran);
            // This count covers the cells non-zero before the merge, the returned one those after
            // it: a cell of 0 merged with a stored 5 is only in the second. The reference uses
            // data because an in-place merge has already changed now.
            EXPECT_EQ(ran, cells_by_cell(data, offset, size)) << size << " " << offset;
            const std::vector<uint8_t>& merged = in_place ? now : out;
            EXPECT_EQ(executed, cells_by_cell(merged, offset, size)) << size << " " << offset;
            for (size_t c = 0; c < size; ++c) {
              size_t at = offset + 3 * c;
              uint32_t sum = cell(&data[at]) + cell(&stored[at]);
              ASSERT_EQ(cell(&merged[at]), sum > kLimit ? kLimit : sum) << size << " " << c;
            }
            // Nothing outside the cells is written, and a separate merge leaves data alone.
            uint8_t untouched = in_place ? 0 : 0xA5;
            for (size_t i = 0; i < offset; ++i) {
              ASSERT_EQ(merged[i], in_place ? data[i] : untouched);
            }
            for (size_t i = offset + 3 * size; i < merged.size(); ++i) {
              ASSERT_EQ(merged[i], in_place ? data[i] : untouched) << size << " " << i;
            }
            // Checked for the separate target only; in place, now is the result itself.
            if (!in_place) {
              ASSERT_EQ(now, data);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qb::collector::testing

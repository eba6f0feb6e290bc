// Counting and merging coverage buffers a machine word at a time: the bits set in a bit
// map, the executed (non-zero) 3-byte cells, and the merges of a stored buffer into this
// run's (bits or-ed, big-endian 3-byte counts added and held at their largest value).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qb::collector {

// Number of bits set in size bytes.
uint32_t count_set_bits(const uint8_t* data, size_t size);
// The same, without the processor's population-count instruction (what count_set_bits
// uses where the processor has none).
uint32_t count_set_bits_portable(const uint8_t* data, size_t size);
// Number of the first cells 3-byte cells that are not all zeros.
uint32_t count_nonzero_cells(const uint8_t* data, size_t cells);
// data[i] |= stored[i] for the first size bytes.
void or_bytes(uint8_t* data, const uint8_t* stored, size_t size);
// For each of the first cells big-endian 3-byte cells: data's count plus stored's, held
// at limit. Returns the number of those cells that are then not zero.
uint32_t add_cell_counts(uint8_t* data, const uint8_t* stored, size_t cells, uint32_t limit);
// The same without vector instructions (what add_cell_counts uses where the processor has
// none).
uint32_t add_cell_counts_portable(uint8_t* data, const uint8_t* stored, size_t cells,
                                  uint32_t limit);
// The merge of the end of a run in one sweep: for each of the first cells 3-byte cells,
// out := data's count plus stored's, held at limit. *data_executed receives the number of
// data's cells that are not zero (this run's own figure), the result the number of out's
// cells that are not zero. out may be data itself, or a separate area of 3 x cells bytes.
uint32_t merge_cell_counts(uint8_t* out, const uint8_t* data, const uint8_t* stored, size_t cells,
                           uint32_t limit, uint32_t* data_executed);
// The same without vector instructions.
uint32_t merge_cell_counts_portable(uint8_t* out, const uint8_t* data, const uint8_t* stored,
                                    size_t cells, uint32_t limit, uint32_t* data_executed);

}  // namespace qb::collector

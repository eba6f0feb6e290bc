// The COBOL text qbcobc adds to every program: the control block and its work fields in
// WORKING-STORAGE (the buffer there too, as a based item), the entry sequence and the
// markers.
// Markers are unconditional: when no recorder hands out a buffer, the entry sequence
// addresses a zeroed area of the program's own of the same size, and block numbers are
// generated in 1..item count, so a marker never writes outside its buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block_map.h"

namespace qb::qbcobc {

std::vector<std::string> working_storage_items(uint32_t item_count, qbmap::MarkerMode mode,
                                               const std::string& timestamp);
// Words the generated text needs that a strict dialect may not reserve.
const std::vector<std::string>& generated_words();
std::vector<std::string> entry_sequence();
std::string marker(qbmap::MarkerMode mode, uint32_t block);

}  // namespace qb::qbcobc

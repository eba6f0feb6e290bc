// The COBOL text qbcobc adds to every program: the control block and its work fields in
// WORKING-STORAGE (the buffer and counters there too, as based items), the entry sequence
// and the markers.
// Markers are unconditional: when no recorder hands out a buffer or counters, the entry
// sequence addresses a zeroed area of the program's own large enough for either, and
// block numbers are generated in 1..item count, so a marker never writes outside its area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block_map.h"

namespace qb::qbcobc {

// unit_name: the absolute path of the file the compilation writes when that is not the
// module that runs it (an object linked later), else empty; the recorder then keeps an
// entry of its own for the compilation, named by that file.
std::vector<std::string> working_storage_items(uint32_t item_count, qbmap::MarkerMode mode,
                                               const std::string& timestamp,
                                               const std::string& unit_name = "");
// unit_name as the control block holds it (before its padding): as much of its tail as
// fits, so that the linker can look for it in an object.
std::string fitted_unit_name(const std::string& unit_name);
// Words the generated text needs that a strict dialect may not reserve.
const std::vector<std::string>& generated_words();
std::vector<std::string> entry_sequence();
std::string marker(qbmap::MarkerMode mode, uint32_t block);

}  // namespace qb::qbcobc

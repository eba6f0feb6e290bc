// Fresh pages for the memory service, as low in the address space as the system offers.
#pragma once

#include <cstddef>

namespace qb::rt {

// A zero-filled, readable and writable mapping of size bytes (a multiple of
// low_page_size()), below 4 GiB where the system can place it there; null when there is no
// such memory. The caller checks the address and releases one that lies too high.
void* map_low_pages(size_t size);
// Gives back a mapping from map_low_pages (same size).
void release_low_pages(void* area, size_t size);
size_t low_page_size();

}  // namespace qb::rt

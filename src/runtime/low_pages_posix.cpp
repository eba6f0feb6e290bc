// Low pages on POSIX systems: anonymous mappings, MAP_32BIT on x86-64 Linux.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/low_pages.h"

namespace qb::rt {

void* map_low_pages(size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  if constexpr (sizeof(uintptr_t) > 4) flags |= MAP_32BIT;
#endif
  void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return area == MAP_FAILED ? nullptr : area;
}

void release_low_pages(void* area, size_t size) { munmap(area, size); }

size_t low_page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace qb::rt

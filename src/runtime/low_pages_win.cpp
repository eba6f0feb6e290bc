// Low pages on Windows. A 32-bit process has nothing but addresses below 4 GiB, so any
// VirtualAlloc will do. A 64-bit process has no flag asking for low memory, so the free
// regions below 4 GiB are walked with VirtualQuery and the first one large enough is
// reserved and committed at an address of its own choosing (aligned to the allocation
// granularity, as VirtualAlloc requires).
#include <windows.h>

#include <cstdint>

#include "runtime/low_pages.h"

namespace qb::rt {
namespace {

constexpr uint64_t LOW_LIMIT = uint64_t{1} << 32;

DWORD granularity() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

void* commit_at(void* where, size_t size) {
  return VirtualAlloc(where, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace

void* map_low_pages(size_t size) {
  if constexpr (sizeof(uintptr_t) == 4) {
    return commit_at(nullptr, size);
  } else {
    const uint64_t step = low_page_size();
    // Start above the first 64 KiB, which the system never hands out.
    uint64_t at = step;
    while (at + size <= LOW_LIMIT) {
      MEMORY_BASIC_INFORMATION region{};
      if (VirtualQuery(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), &region,
                       sizeof region) == 0)
        return nullptr;
      auto base = reinterpret_cast<uintptr_t>(region.BaseAddress);
      uint64_t end = uint64_t{base} + region.RegionSize;
      if (region.State == MEM_FREE) {
        uint64_t start = (at + step - 1) / step * step;
        if (start + size <= end && start + size <= LOW_LIMIT) {
          if (void* area = commit_at(reinterpret_cast<void*>(static_cast<uintptr_t>(start)), size))
            return area;
        }
      }
      at = end > at ? end : at + step;
    }
    return nullptr;
  }
}

void release_low_pages(void* area, size_t /*size*/) { VirtualFree(area, 0, MEM_RELEASE); }

size_t low_page_size() {
  // Every mapping takes a whole allocation unit of the address space, so chunks are made of
  // whole units. Asked of the system once: every allocation rounds by it.
  static const size_t unit = granularity();
  return unit;
}

}  // namespace qb::rt

// Memory below 4 GiB. The layouts hold 4-byte addresses, so every area handed out must end
// below 2^32. The pages come from low_pages_posix.cpp or low_pages_win.cpp. On x86-64
// Linux MAP_32BIT gives such mappings, but its window is only about 1 GiB, so small areas
// are carved out of larger chunks rather than each taking a mapping of its own; large
// areas get a mapping each and return it when released. Within a chunk the smallest free
// range that fits is taken, found through an index by size, so that a chunk left in many
// pieces by earlier releases does not make every allocation search them all.
//
// Under the address sanitizer every area is fenced: the space of a chunk that no area
// uses, the rounding after each area's last byte, a gap after each small area and a page
// after each large mapping are poisoned, so that a write past an area (or into one that was
// released) fails where it happens instead of landing in the next area unseen.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "runtime/low_pages.h"
#include "runtime/services.h"

#if defined(__SANITIZE_ADDRESS__)
#define QB_FENCE_AREAS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_FENCE_AREAS 1
#endif
#endif
#ifdef QB_FENCE_AREAS
#include <sanitizer/asan_interface.h>
#endif

namespace qb::rt {
namespace {

#ifdef QB_FENCE_AREAS
constexpr size_t FENCE = 32;  // poisoned gap after each small area
void poison(uintptr_t start, size_t size) {
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(start), size);
}
void unpoison(uintptr_t start, size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(start), size);
}
#else
constexpr size_t FENCE = 0;
void poison(uintptr_t, size_t) {}
void unpoison(uintptr_t, size_t) {}
#endif

constexpr uint64_t LOW_LIMIT = uint64_t{1} << 32;
constexpr size_t CHUNK_SIZE = size_t{1} << 20;  // small areas share 1 MiB chunks
constexpr size_t GRANULE = 16;                  // alignment and rounding of small areas

bool fits_below_4g(uintptr_t start, size_t size) {
  return start != 0 && uint64_t{start} < LOW_LIMIT && uint64_t{size} <= LOW_LIMIT - start;
}

// Releases a mapping; its shadow is cleared first so that whatever is mapped there later
// starts accessible.
void unmap(void* area, size_t size) {
  unpoison(reinterpret_cast<uintptr_t>(area), size);
  release_low_pages(area, size);
}

// A fresh zero-filled mapping that lies wholly below 4 GiB, or null.
void* map_low(size_t size) {
  void* area = map_low_pages(size);
  if (area == nullptr) return nullptr;
  if (!fits_below_4g(reinterpret_cast<uintptr_t>(area), size)) {
    unmap(area, size);
    return nullptr;
  }
  return area;
}

struct Chunk {
  uintptr_t start;
  std::map<uintptr_t, size_t> free_ranges;         // start -> size, coalesced
  std::set<std::pair<size_t, uintptr_t>> by_size;  // the same ranges as (size, start)
};

void add_range(Chunk& chunk, uintptr_t start, size_t size) {
  chunk.free_ranges.emplace(start, size);
  chunk.by_size.emplace(size, start);
}

struct Area {
  size_t size;   // rounded size in its chunk, or the mapping size
  Chunk* chunk;  // null for an area with a mapping of its own
};

struct Heap {
  std::vector<Chunk*> chunks;
  std::map<uintptr_t, Area> areas;
};

Heap& heap() {
  static Heap* instance = new Heap;  // never destroyed: areas may be released during exit
  return *instance;
}

size_t page_round(size_t size) {
  size_t page = low_page_size();
  return (size + page - 1) / page * page;
}

void* carve(Chunk& chunk, size_t size) {
  auto fit = chunk.by_size.lower_bound({size, 0});
  if (fit == chunk.by_size.end()) return nullptr;
  auto [range_size, start] = *fit;
  chunk.by_size.erase(fit);
  chunk.free_ranges.erase(start);
  if (range_size > size) add_range(chunk, start + size, range_size - size);
  return reinterpret_cast<void*>(start);
}

void give_back(Chunk& chunk, uintptr_t start, size_t size) {
  auto next = chunk.free_ranges.lower_bound(start);
  if (next != chunk.free_ranges.end() && start + size == next->first) {
    size += next->second;
    chunk.by_size.erase({next->second, next->first});
    next = chunk.free_ranges.erase(next);
  }
  if (next != chunk.free_ranges.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      chunk.by_size.erase({previous->second, previous->first});
      previous->second += size;
      chunk.by_size.emplace(previous->second, previous->first);
      return;
    }
  }
  add_range(chunk, start, size);
}

}  // namespace

Status alloc_mem(void** area, uint32_t size, uint32_t /*flags*/) {
  if (area == nullptr) return BAD_PARAMETER;
  Heap& h = heap();
  size_t wanted = (std::max<size_t>(size, 1) + GRANULE - 1) / GRANULE * GRANULE;
  if (wanted >= CHUNK_SIZE / 4) {
    // Under the sanitizer one more page follows the area, poisoned, as its fence.
    size_t mapped = page_round(wanted) + (FENCE != 0 ? page_round(1) : 0);
    void* block = map_low(mapped);  // fresh mappings are zero-filled already
    if (block == nullptr) return OUT_OF_MEMORY;
    auto start = reinterpret_cast<uintptr_t>(block);
    poison(start + size, mapped - size);
    h.areas.emplace(start, Area{mapped, nullptr});
    *area = block;
    return OK;
  }
  wanted += FENCE;
  void* block = nullptr;
  Chunk* owner = nullptr;
  for (Chunk* chunk : h.chunks) {
    if ((block = carve(*chunk, wanted)) != nullptr) {
      owner = chunk;
      break;
    }
  }
  if (block == nullptr) {
    void* fresh = map_low(CHUNK_SIZE);
    if (fresh == nullptr) return OUT_OF_MEMORY;
    owner = new Chunk{reinterpret_cast<uintptr_t>(fresh), {}, {}};
    add_range(*owner, owner->start, CHUNK_SIZE);
    poison(owner->start, CHUNK_SIZE);
    h.chunks.push_back(owner);
    block = carve(*owner, wanted);
  }
  auto start = reinterpret_cast<uintptr_t>(block);
  unpoison(start, size);
  std::memset(block, 0, FENCE != 0 ? size : wanted);
  h.areas.emplace(start, Area{wanted, owner});
  *area = block;
  return OK;
}

Status free_mem(void* area) {
  Heap& h = heap();
  auto it = h.areas.find(reinterpret_cast<uintptr_t>(area));
  if (area == nullptr || it == h.areas.end()) return UNKNOWN_AREA;
  Area found = it->second;
  h.areas.erase(it);
  if (found.chunk == nullptr) {
    unmap(area, found.size);
  } else {
    poison(reinterpret_cast<uintptr_t>(area), found.size);
    give_back(*found.chunk, reinterpret_cast<uintptr_t>(area), found.size);
  }
  return OK;
}

size_t areas_in_use() { return heap().areas.size(); }

uint32_t address32(const void* area) {
  uintptr_t value = reinterpret_cast<uintptr_t>(area);
  if (uint64_t{value} >= LOW_LIMIT) return 0;
  return static_cast<uint32_t>(value);
}

void* from_address32(uint32_t address) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

}  // namespace qb::rt

// The run generation and the ignored count cell, in one area that is never released.
#include "collector/run_generation.h"

#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::collector {
namespace {

constexpr size_t GENERATION = 0;
constexpr size_t IGNORED_COUNT = 4;
constexpr uint32_t AREA_SIZE = 8;

// Allocated once through the run-time's memory below 4 GiB and never released: programs
// hold its address for as long as they are loaded.
uint8_t* area() {
  static uint8_t* the_area = [] {
    void* allocated = nullptr;
    if (rt::alloc_mem(&allocated, AREA_SIZE, 0) != rt::OK) return static_cast<uint8_t*>(nullptr);
    auto* bytes = static_cast<uint8_t*>(allocated);
    store_native32(Bytes(bytes, AREA_SIZE), GENERATION, 1);
    store_native32(Bytes(bytes, AREA_SIZE), IGNORED_COUNT, 0);
    return bytes;
  }();
  return the_area;
}

}  // namespace

uint32_t run_generation_address() {
  return area() == nullptr ? 0 : rt::address32(area() + GENERATION);
}

uint32_t run_generation() {
  return area() == nullptr ? 0 : load_native32(ConstBytes(area(), AREA_SIZE), GENERATION);
}

uint32_t ignored_count_address() {
  return area() == nullptr ? 0 : rt::address32(area() + IGNORED_COUNT);
}

void advance_run_generation() {
  if (area() == nullptr) return;
  Bytes b(area(), AREA_SIZE);
  store_native32(b, GENERATION, load_native32(b, GENERATION) + 1);
}

}  // namespace qb::collector

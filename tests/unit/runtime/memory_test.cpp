// Memory below 4 GiB: addresses, zero fill, release, exhaustion of the low region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {
namespace {

constexpr uint64_t FOUR_GIB = uint64_t{1} << 32;

bool below_4g(const void* area, uint64_t size) {
  auto start = reinterpret_cast<uintptr_t>(area);
  return start != 0 && start < FOUR_GIB && size <= FOUR_GIB - start;
}

class AllocSizes : public ::testing::TestWithParam<uint32_t> {};

TEST_P(AllocSizes, AreaLiesBelow4GiBIsZeroFilledAndReleases) {
  uint32_t size = GetParam();
  void* area = nullptr;
  ASSERT_EQ(alloc_mem(&area, size, 0), OK);
  EXPECT_TRUE(below_4g(area, size)) << area;
  EXPECT_EQ(address32(area), reinterpret_cast<uintptr_t>(area));
  EXPECT_EQ(from_address32(address32(area)), area);
  auto* bytes = static_cast<uint8_t*>(area);
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  if (size != 0) std::memset(area, 0xA5, size);
  EXPECT_EQ(free_mem(area), OK);
}

// Small sizes share chunks, sizes around the chunk split point, and large mappings.
INSTANTIATE_TEST_SUITE_P(Sizes, AllocSizes,
                         ::testing::Values(0u, 1u, 15u, 16u, 17u, 315u, 4096u, 262143u, 262144u,
                                           1u << 20, (1u << 20) + 1, 64u << 20));

TEST(Memory, ReusedSpaceIsZeroFilledAgain) {
  std::vector<void*> areas;
  for (int i = 0; i < 8; ++i) {
    void* area = nullptr;
    ASSERT_EQ(alloc_mem(&area, 1000, 0), OK);
    std::memset(area, 0xFF, 1000);
    areas.push_back(area);
  }
  for (void* area : areas) ASSERT_EQ(free_mem(area), OK);
  for (int i = 0; i < 8; ++i) {
    void* area = nullptr;
    ASSERT_EQ(alloc_mem(&area, 1000, 0), OK);
    auto* bytes = static_cast<uint8_t*>(area);
    for (int j = 0; j < 1000; ++j) ASSERT_EQ(bytes[j], 0);
    areas[static_cast<size_t>(i)] = area;
  }
  for (void* area : areas) EXPECT_EQ(free_mem(area), OK);
}

TEST(Memory, AreasDoNotOverlap) {
  std::vector<std::pair<uint8_t*, uint32_t>> areas;
  for (uint32_t i = 1; i <= 200; ++i) {
    void* area = nullptr;
    uint32_t size = (i * 37) % 700 + 1;
    ASSERT_EQ(alloc_mem(&area, size, 0), OK);
    std::memset(area, static_cast<int>(i), size);
    areas.emplace_back(static_cast<uint8_t*>(area), size);
  }
  for (size_t i = 0; i < areas.size(); ++i) {
    auto [bytes, size] = areas[i];
    for (uint32_t j = 0; j < size; ++j) {
      ASSERT_EQ(bytes[j], static_cast<uint8_t>(i + 1)) << "area " << i << " was overwritten";
    }
  }
  for (auto [bytes, size] : areas) EXPECT_EQ(free_mem(bytes), OK);
}

// Areas released out of order leave chunks in many pieces; the ranges handed out
// afterwards (taken by size, merged back by address) must never overlap a live area, and
// each comes zero-filled.
TEST(Memory, PiecesLeftByReleasesAreReusedWithoutOverlap) {
  struct Live {
    uint8_t* bytes;
    uint32_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  auto allocate = [&](uint32_t size, uint8_t fill) {
    void* area = nullptr;
    ASSERT_EQ(alloc_mem(&area, size, 0), OK);
    auto* bytes = static_cast<uint8_t*>(area);
    for (uint32_t j = 0; j < size; ++j) ASSERT_EQ(bytes[j], 0) << size;
    std::memset(bytes, fill, size);
    live.push_back({bytes, size, fill});
  };
  for (uint32_t i = 0; i < 3000; ++i) allocate((i * 53) % 900 + 1, static_cast<uint8_t>(i));
  std::vector<Live> kept;
  for (size_t i = 0; i < live.size(); ++i) {
    if (i % 2 == 0 || i % 7 == 0) {
      ASSERT_EQ(free_mem(live[i].bytes), OK);
    } else {
      kept.push_back(live[i]);
    }
  }
  live = kept;
  for (uint32_t i = 0; i < 3000; ++i) allocate((i * 31) % 1200 + 1, static_cast<uint8_t>(i + 7));

  std::sort(live.begin(), live.end(),
            [](const Live& a, const Live& b) { return a.bytes < b.bytes; });
  for (size_t i = 0; i < live.size(); ++i) {
    if (i + 1 < live.size()) {
      ASSERT_LE(live[i].bytes + live[i].size, live[i + 1].bytes) << i;
    }
    for (uint32_t j = 0; j < live[i].size; ++j) ASSERT_EQ(live[i].bytes[j], live[i].fill) << i;
  }
  for (const Live& area : live) EXPECT_EQ(free_mem(area.bytes), OK);
}

TEST(Memory, ReleaseOfUnknownAddressFails) {
  void* area = nullptr;
  ASSERT_EQ(alloc_mem(&area, 64, 0), OK);
  int on_stack = 0;
  EXPECT_EQ(free_mem(&on_stack), UNKNOWN_AREA);
  EXPECT_EQ(free_mem(static_cast<uint8_t*>(area) + 16), UNKNOWN_AREA);  // inside an area
  EXPECT_EQ(free_mem(nullptr), UNKNOWN_AREA);
  EXPECT_EQ(free_mem(area), OK);
  EXPECT_EQ(free_mem(area), UNKNOWN_AREA);  // released twice
}

TEST(Memory, ExhaustingTheLowRegionFailsInsteadOfGivingAHighAddress) {
  std::vector<void*> areas;
  Status last = OK;
  // The low region is a few GiB at most, so 64 areas of 256 MiB cannot all fit.
  for (int i = 0; i < 64; ++i) {
    void* area = nullptr;
    last = alloc_mem(&area, 256u << 20, 0);
    if (last != OK) break;
    ASSERT_TRUE(below_4g(area, 256u << 20)) << area;
    areas.push_back(area);
  }
  EXPECT_EQ(last, OUT_OF_MEMORY);
  void* small = nullptr;
  Status small_status = alloc_mem(&small, 64, 0);  // may or may not fit; never high
  if (small_status == OK) {
    EXPECT_TRUE(below_4g(small, 64));
    EXPECT_EQ(free_mem(small), OK);
  }
  for (void* area : areas) EXPECT_EQ(free_mem(area), OK);
  void* again = nullptr;
  ASSERT_EQ(alloc_mem(&again, 256u << 20, 0), OK);  // released mappings are usable again
  EXPECT_EQ(free_mem(again), OK);
}

TEST(Memory, AddressAbove4GiBIsNeverTruncated) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "32-bit build";
  auto* high = reinterpret_cast<void*>(static_cast<uintptr_t>(FOUR_GIB + 0x1000));
  EXPECT_EQ(address32(high), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool FENCED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool FENCED = true;
#else
constexpr bool FENCED = false;
#endif
#else
constexpr bool FENCED = false;
#endif

// Under the address sanitizer every area is fenced: a byte written just past an area, in
// the rounding of a small one, past a large mapping or into a released area stops the
// process there, even though a neighbouring area follows at once.
struct FenceCase {
  const char* what;
  uint32_t size;
  uint32_t offset;  // of the byte written
  bool released;
};

class Fence : public ::testing::TestWithParam<FenceCase> {};

TEST_P(Fence, WriteOutsideAnAreaStopsTheProcess) {
  if (!FENCED) GTEST_SKIP() << "areas are fenced only under the address sanitizer";
  const FenceCase& c = GetParam();
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        void* area = nullptr;
        void* neighbour = nullptr;
        if (alloc_mem(&area, c.size, 0) != OK || alloc_mem(&neighbour, c.size, 0) != OK) return;
        std::memset(area, 1, c.size);  // the area itself is writable to its last byte
        if (c.released) free_mem(area);
        static_cast<volatile uint8_t*>(area)[c.offset] = 7;
      },
      "AddressSanitizer");
}

INSTANTIATE_TEST_SUITE_P(Cases, Fence,
                         ::testing::Values(FenceCase{"OneBytePastASmallArea", 16, 16, false},
                                           FenceCase{"InTheRoundingOfAnArea", 5, 5, false},
                                           FenceCase{"PastAnAreaOfSizeZero", 0, 0, false},
                                           FenceCase{"PastALargeArea", 300000, 300000, false},
                                           FenceCase{"IntoAReleasedArea", 64, 0, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Memory, NeighbouringAreasAreWritableToTheirLastByte) {
  std::vector<std::pair<uint8_t*, uint32_t>> areas;
  for (uint32_t size : {1u, 15u, 16u, 17u, 300000u, 40u}) {
    void* area = nullptr;
    ASSERT_EQ(alloc_mem(&area, size, 0), OK);
    areas.emplace_back(static_cast<uint8_t*>(area), size);
    std::memset(area, 0x5A, size);
  }
  for (auto [area, size] : areas) {
    EXPECT_EQ(area[size - 1], 0x5A);
    EXPECT_EQ(free_mem(area), OK);
  }
}

TEST(Memory, NullResultFieldIsRefused) { EXPECT_EQ(alloc_mem(nullptr, 16, 0), BAD_PARAMETER); }

}  // namespace
}  // namespace qb::rt

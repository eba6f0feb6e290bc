// Range compaction of item numbers.
#include "ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb::qbr {
namespace {

struct RangeCase {
  std::vector<uint32_t> items;
  const char* expected;
};

class CompactRangesTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CompactRangesTest, JoinsRunsOfConsecutiveItems) {
  EXPECT_EQ(compact_ranges(GetParam().items), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactRangesTest,
    ::testing::Values(RangeCase{{}, ""}, RangeCase{{7}, "7"}, RangeCase{{1, 2}, "1-2"},
                      RangeCase{{1, 2, 3, 4, 7, 9, 10, 11, 12}, "1-4, 7, 9-12"},
                      RangeCase{{1, 3, 5}, "1, 3, 5"},
                      // A run ending at the last item, and numbers beyond 16 bits.
                      RangeCase{{2, 99998, 99999, 100000}, "2, 99998-100000"},
                      RangeCase{{4294967294u, 4294967295u}, "4294967294-4294967295"}));

}  // namespace
}  // namespace qb::qbr

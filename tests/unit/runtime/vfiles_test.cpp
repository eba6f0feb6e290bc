// Virtual files: random access by byte offset, zeros where nothing was written, handles
// independent of each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/services.h"

namespace qb::rt {
namespace {

// Checks that virtual files return what was written, give zeros elsewhere, and keep their handles
// apart. Each test opens its own handles, writes at chosen offsets and compares whole ranges,
// mostly through a helper that fills its buffer with '#' first, so a byte the read did not deliver
// cannot pass for a zero. A failed read is recorded there without ending the test, and the buffer
// is still returned for comparison.
std::string read_back(uint16_t handle, uint32_t offset, uint32_t length) {
  std::string data(length, '#');
  EXPECT_EQ(read_vfile(handle, offset, length, data.data()), OK);
  return data;
}

TEST(VirtualFiles, UnwrittenRangesReadBackAsZeros) {
  uint16_t handle = 0;
  ASSERT_EQ(open_vfile(&handle), OK);
  EXPECT_EQ(read_back(handle, 0, 1024), std::string(1024, '\0'));  // a fresh file
  ASSERT_EQ(write_vfile(handle, 1, 3, "key"), OK);
  ASSERT_EQ(write_vfile(handle, 10000, 4, "tail"), OK);
  EXPECT_EQ(read_back(handle, 0, 6), std::string("\0key\0\0", 6));
  EXPECT_EQ(read_back(handle, 9998, 8), std::string("\0\0tail\0\0", 8));
  // 3000000000 is above the signed 32-bit maximum of 2147483647, so the offset has to be handled
  // as unsigned.
  EXPECT_EQ(read_back(handle, 3000000000u, 16), std::string(16, '\0'));  // far beyond
  EXPECT_EQ(close_vfile(handle), OK);
}

TEST(VirtualFiles, WritesAcrossPageBoundariesAndOverwrites) {
  uint16_t handle = 0;
  ASSERT_EQ(open_vfile(&handle), OK);
  std::string data;
  // A cycle of 26 does not divide a power of two, so data stored one such block too early or too
  // late would not match.
  for (int i = 0; i < 10000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  ASSERT_EQ(write_vfile(handle, 4090, static_cast<uint32_t>(data.size()), data.data()), OK);
  // Bytes 8190 to 8193 lie on both sides of 8192 and inside the range just written, at index 8190
  // - 4090 = 4100 of data.
  ASSERT_EQ(write_vfile(handle, 8190, 4, "XXXX"), OK);
  std::string expected = data;
  expected.replace(8190 - 4090, 4, "XXXX");
  EXPECT_EQ(read_back(handle, 4090, static_cast<uint32_t>(data.size())), expected);
  EXPECT_EQ(close_vfile(handle), OK);
}

TEST(VirtualFiles, SeveralHandlesAreIndependent) {
  std::vector<uint16_t> handles(3);
  for (uint16_t& handle : handles) ASSERT_EQ(open_vfile(&handle), OK);
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_NE(handles[1], handles[2]);
  ASSERT_EQ(write_vfile(handles[0], 0, 5, "first"), OK);
  ASSERT_EQ(write_vfile(handles[1], 0, 6, "second"), OK);
  EXPECT_EQ(read_back(handles[0], 0, 6), std::string("first\0", 6));
  EXPECT_EQ(read_back(handles[1], 0, 6), "second");
  EXPECT_EQ(read_back(handles[2], 0, 6), std::string(6, '\0'));
  ASSERT_EQ(close_vfile(handles[0]), OK);
  EXPECT_EQ(read_back(handles[1], 0, 6), "second");  // closing one leaves the others
  uint16_t reused = 0;
  ASSERT_EQ(open_vfile(&reused), OK);
  EXPECT_EQ(read_back(reused, 0, 5), std::string(5, '\0'));  // a new file, even in an old slot
  EXPECT_EQ(close_vfile(reused), OK);
  EXPECT_EQ(close_vfile(handles[1]), OK);
  EXPECT_EQ(close_vfile(handles[2]), OK);
}

TEST(VirtualFiles, ClosedAndUnknownHandlesAndOverflowingRangesAreRefused) {
  uint16_t handle = 0;
  ASSERT_EQ(open_vfile(&handle), OK);
  char byte = 0;
  // In 32 bits this range would end at 1, and the one below at 2, so a wrapped sum would look like
  // a small valid end.
  EXPECT_EQ(write_vfile(handle, UINT32_MAX, 2, "ab"), BAD_PARAMETER);
  // The refusal must come before any transfer, because byte has room for one character and not
  // four.
  EXPECT_EQ(read_vfile(handle, UINT32_MAX - 1, 4, &byte), BAD_PARAMETER);
  ASSERT_EQ(close_vfile(handle), OK);
  EXPECT_EQ(read_vfile(handle, 0, 1, &byte), INVALID_HANDLE);
  EXPECT_EQ(write_vfile(handle, 0, 1, "x"), INVALID_HANDLE);
  EXPECT_EQ(close_vfile(handle), INVALID_HANDLE);
  EXPECT_EQ(close_vfile(0), INVALID_HANDLE);
  EXPECT_EQ(open_vfile(nullptr), BAD_PARAMETER);
}

}  // namespace
}  // namespace qb::rt

// System information: the system type (platform.h) and the host's capability flags.
#include "runtime/bytes.h"
#include "runtime/capabilities.h"
#include "runtime/platform.h"
#include "runtime/real_services.h"

namespace qb::rt {
namespace {

constexpr size_t OS_BLOCK_LENGTH = 0;   // 2-byte big-endian size of the block
constexpr size_t OS_TYPE = 2;           // system type byte
constexpr size_t OS_CAPABILITIES = 14;  // 4-byte big-endian, in blocks of 18 bytes or more
constexpr size_t OS_SMALLEST_BLOCK = 3;

}  // namespace

Status get_os_info(uint8_t* block) { return services().os_info(block); }

Status real_os_info(uint8_t* block) {
  if (block == nullptr) return BAD_PARAMETER;
  size_t size = load_be16(ConstBytes(block, 2), OS_BLOCK_LENGTH);
  if (size < OS_SMALLEST_BLOCK) return BAD_PARAMETER;
  Bytes b(block, size);
  b[OS_TYPE] = SYSTEM_TYPE;
  if (size >= OS_CAPABILITIES + 4) store_be32(b, OS_CAPABILITIES, os_capabilities());
  return OK;
}

}  // namespace qb::rt

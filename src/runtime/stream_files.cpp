// Byte-stream files, what both platforms share: open and create, and the wait for a file's
// release when the pause service is replaced (tests), which then stands for the wait.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/name_field.h"
#include "runtime/real_services.h"
#include "runtime/stream_io.h"

namespace qb::rt {

Status open_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                 uint8_t /*device*/, FileHandle* handle) {
  return open_stream(name_field, access_mode, deny_mode, false, handle);
}

Status create_file(std::string_view name_field, uint8_t access_mode, uint8_t deny_mode,
                   uint8_t /*device*/, FileHandle* handle) {
  return open_stream(name_field, access_mode, deny_mode, true, handle);
}

uint64_t wait_for_release(std::string_view name_field, uint32_t max_milliseconds) {
  auto& pause = services().sleep;
  using Pause = void (*)(uint32_t);
  const Pause* target = pause.target<Pause>();
  if (target == nullptr || *target != real_sleep) {
    pause(max_milliseconds);
    return uint64_t{max_milliseconds} * 1000;
  }
  return wait_until_released(parse_name_field(name_field), max_milliseconds);
}

}  // namespace qb::rt

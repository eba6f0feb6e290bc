// Program information: the calling program (functions 0, 2, 7 and 3) from the return
// address that the innermost exported entry recorded, and a program by name (function 1).
#include <cstring>
#include <string>
#include <utility>

#include "runtime/bytes.h"
#include "runtime/module_table.h"
#include "runtime/platform.h"
#include "runtime/real_services.h"
#include "runtime/relative_path.h"

namespace qb::rt {
namespace {

// Fills a caller's information block, and a name buffer if given, from what the module table
// knows. Requests pass through the replaceable table, which by default leads to real_program_info;
// that checks the block and then describes either the calling module or one looked up by name. The
// calling module comes from this per-thread address, which CallerScope objects set and put back
// like a stack, so scopes must end in reverse order on the thread that opened them.
thread_local const void* innermost_caller = nullptr;

constexpr size_t PI_BLOCK_SIZE = 20;

std::string quoted_if_blank(std::string name) {
  return name.find(' ') == std::string::npos ? name : '"' + name + '"';
}

// The module's path as it fits the buffer: whole; else relative to the current directory;
// else its longest trailing part that starts at a directory separator; else the last
// characters of the base name.
std::string fitted_name(const std::string& path, size_t capacity) {
  std::string whole = quoted_if_blank(path);
  if (whole.size() <= capacity) return whole;
  std::string relative = relative_to_current_directory(path);
  if (!relative.empty()) {
    relative = quoted_if_blank(std::move(relative));
    if (relative.size() <= capacity) return relative;
  }
  size_t base_start = 0;
  for (size_t at = 0; at < path.size(); ++at) {
    if (!is_path_separator(path[at])) continue;
    std::string tail = quoted_if_blank(path.substr(at));
    if (tail.size() <= capacity) return tail;
    base_start = at + 1;
  }
  std::string base = path.substr(base_start);
  return base.size() <= capacity ? base : base.substr(base.size() - capacity);
}

Status calling_program(Bytes block, char* name_buffer, uint32_t capacity) {
  ModuleInfo module = module_for_address(innermost_caller);
  std::string name = fitted_name(module.path, capacity);
  // Without a usable buffer the handle and state are still stored.
  if (name_buffer != nullptr && capacity != 0) {
    std::memset(name_buffer, ' ', capacity);
    std::memcpy(name_buffer, name.data(), name.size());
  }
  store_native32(block, PI_HANDLE, module.handle);
  store_native32(block, PI_STATE, module.cancelled ? PI_STATE_CANCELLED : 0);
  return OK;
}

Status program_by_name(Bytes block, const char* name_buffer, uint32_t length) {
  std::string_view given(name_buffer == nullptr ? "" : name_buffer,
                         name_buffer == nullptr ? 0 : length);
  // The explicit length 2 puts the NUL in the set. Blanks inside the name are kept.
  size_t end = given.find_last_not_of(std::string_view(" \0", 2));
  given = end == std::string_view::npos ? std::string_view() : given.substr(0, end + 1);
  bool cancelled = false;
  uint32_t handle = given.empty() ? 0 : find_loaded_module(given, &cancelled);
  // Written on failure too: an empty or unknown name stores handle 0.
  store_native32(block, PI_HANDLE, handle);
  store_native32(block, PI_STATE, cancelled ? PI_STATE_CANCELLED : 0);
  return handle == 0 ? PROGRAM_NOT_FOUND : OK;
}

}  // namespace

CallerScope::CallerScope(const void* return_address) : previous_(innermost_caller) {
  innermost_caller = return_address;
}

CallerScope::~CallerScope() { innermost_caller = previous_; }

const void* current_caller_address() { return innermost_caller; }

Status get_program_info(uint32_t function, uint8_t* info_block, char* name_buffer,
                        uint32_t* name_length) {
  return services().program_info(function, info_block, name_buffer, name_length);
}

Status real_program_info(uint32_t function, uint8_t* info_block, char* name_buffer,
                         uint32_t* name_length) {
  if (info_block == nullptr || name_length == nullptr) return BAD_PARAMETER;
  Bytes block(info_block, PI_BLOCK_SIZE);
  // A larger declared size is accepted, but the view stays at 20 bytes.
  if (load_native32(block, PI_SIZE) < PI_BLOCK_SIZE) return BAD_PARAMETER;
  switch (function) {
    case 0:
    case 2:
    case 3:
    case 7:
      return calling_program(block, name_buffer, *name_length);
    case 1:
      return program_by_name(block, name_buffer, *name_length);
    default:
      return BAD_PARAMETER;
  }
}

}  // namespace qb::rt

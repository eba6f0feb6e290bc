// The modules (executable and shared objects) that have called the library, with their
// identifiers and handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::rt {

struct ModuleInfo {
  std::string path;  // absolute path of the module's file
  uint32_t handle;   // 4-byte address of the module's handle area (0 if none could be had)
  bool cancelled;    // the host has cancelled it since it last called the library
};

// The module whose code contains the address (the main executable when no module does),
// recorded on first sight: identifiers are numbered from 1 in that order and stay with the
// path. Seeing a module again clears its cancelled state.
ModuleInfo module_for_address(const void* address);

// A recorded module with this base name (no directory, no extension) that is still mapped:
// its handle, or 0 when there is none.
uint32_t find_loaded_module(std::string_view base_name, bool* cancelled);

// The module of the current caller (the innermost exported entry's) is also found by this
// base name from now on: a program linked into it from an object of another name.
void name_calling_module_also(std::string_view base_name);

// Marks the recorded modules of this base name as cancelled; returns their handles.
std::vector<uint32_t> mark_module_cancelled(std::string_view base_name);

}  // namespace qb::rt

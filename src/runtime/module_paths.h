// What the module table asks of the platform's loader: which module's file holds an
// address, and whether a module's file is still loaded.
#pragma once

#include <string>

namespace qb::rt {

// The absolute path of the module whose code holds the address; the main executable's
// when no module does or the address is null.
std::string module_path_of(const void* address);

// True while a module of this absolute path is loaded.
bool module_still_loaded(const std::string& path);

}  // namespace qb::rt

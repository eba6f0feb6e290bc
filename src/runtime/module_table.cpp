// The module table. A module is found from a code address through /proc/self/maps, which
// gives its absolute path even after the process changed directory; dladdr is the fallback
// where that file cannot be read.
#include "runtime/module_table.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

constexpr size_t MODULE_AREA_SIZE = 16;  // 2-byte big-endian identifier, then zeros

struct Module {
  std::string path;
  std::string base_name;
  uint32_t handle;
  bool cancelled;
};

std::vector<Module>& modules() {
  static auto* table = new std::vector<Module>;
  return *table;
}

std::string base_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot != 0) file = file.substr(0, dot);
  return std::string(file);
}

struct Mapping {
  uintptr_t start, end;
  std::string path;
};

bool parse_mapping(const std::string& line, Mapping* mapping) {
  uintmax_t start = 0, end = 0;
  int consumed = 0;
  if (std::sscanf(line.c_str(), "%jx-%jx %*s %*s %*s %*s %n", &start, &end, &consumed) < 2)
    return false;
  mapping->start = static_cast<uintptr_t>(start);
  mapping->end = static_cast<uintptr_t>(end);
  mapping->path = consumed > 0 && static_cast<size_t>(consumed) <= line.size()
                      ? line.substr(static_cast<size_t>(consumed))
                      : std::string();
  const std::string deleted = " (deleted)";
  if (mapping->path.size() > deleted.size() &&
      mapping->path.compare(mapping->path.size() - deleted.size(), deleted.size(), deleted) == 0)
    mapping->path.resize(mapping->path.size() - deleted.size());
  return true;
}

// Calls visit for every file-backed mapping; false when the map cannot be read.
template <typename Visit>
bool for_each_mapping(Visit visit) {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return false;
  std::string line;
  Mapping mapping;
  while (std::getline(maps, line)) {
    if (parse_mapping(line, &mapping) && !mapping.path.empty() && mapping.path.front() == '/') {
      if (!visit(mapping)) break;
    }
  }
  return true;
}

std::string main_executable() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string path_of(const void* address) {
  auto where = reinterpret_cast<uintptr_t>(address);
  std::string found;
  bool readable = address != nullptr && for_each_mapping([&](const Mapping& mapping) {
                    if (where < mapping.start || where >= mapping.end) return true;
                    found = mapping.path;
                    return false;
                  });
  if (found.empty() && address != nullptr && !readable) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
      char resolved[4096];
      found = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    }
  }
  return found.empty() ? main_executable() : found;
}

bool still_mapped(const std::string& path) {
  bool mapped = false;
  bool readable = for_each_mapping([&](const Mapping& mapping) {
    mapped = mapping.path == path;
    return !mapped;
  });
  if (readable) return mapped;
  if (path == main_executable()) return true;
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);  // RTLD_NOLOAD still counts a reference
  return true;
}

Module& record(const std::string& path) {
  auto& table = modules();
  for (Module& module : table) {
    if (module.path == path) return module;
  }
  uint32_t handle = 0;
  void* area = nullptr;
  if (alloc_mem(&area, MODULE_AREA_SIZE, 0) == OK) {
    store_be16(Bytes(static_cast<uint8_t*>(area), MODULE_AREA_SIZE), 0,
               static_cast<uint16_t>(table.size() + 1));
    handle = address32(area);
  }
  table.push_back(Module{path, base_name_of(path), handle, false});
  return table.back();
}

}  // namespace

ModuleInfo module_for_address(const void* address) {
  Module& module = record(path_of(address));
  module.cancelled = false;
  return ModuleInfo{module.path, module.handle, module.cancelled};
}

uint32_t find_loaded_module(std::string_view base_name, bool* cancelled) {
  for (const Module& module : modules()) {
    if (module.base_name == base_name && still_mapped(module.path)) {
      if (cancelled != nullptr) *cancelled = module.cancelled;
      return module.handle;
    }
  }
  return 0;
}

std::vector<uint32_t> mark_module_cancelled(std::string_view base_name) {
  std::vector<uint32_t> handles;
  for (Module& module : modules()) {
    if (module.base_name != base_name) continue;
    module.cancelled = true;
    if (module.handle != 0) handles.push_back(module.handle);
  }
  return handles;
}

}  // namespace qb::rt

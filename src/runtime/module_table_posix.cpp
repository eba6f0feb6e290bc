// Modules on POSIX systems, for the module table. The loaded objects come from the dynamic loader
// (dl_iterate_phdr), whose load and unload counters say when the list must be taken again; a
// module's absolute path is the loader's name when that is absolute; otherwise it is resolved once
// per loaded object, from the kernel's link for the mapping that holds its code (valid after a
// change of directory), and from /proc/self/maps only when that link cannot be read.
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/module_paths.h"

namespace qb::rt {
namespace {

struct Segment {
  uintptr_t start, end;
};

// One object as the loader lists it, with its path once resolved (empty: no file, such
// as the kernel's virtual object).
struct LoadedObject {
  uintptr_t base = 0;
  const void* phdr = nullptr;  // the loader's program headers of the object
  std::string name;            // as the loader holds it: empty for the main program, maybe relative
  std::vector<Segment> segments;
  bool resolved = false;
  std::string path;
};

struct Range {
  uintptr_t start, end;
  size_t object;
};

// The loader's list as last taken, valid while its counters stay the same.
struct Snapshot {
  bool taken = false;
  bool counted = false;  // the loader reports its counters
  unsigned long long adds = 0, subs = 0;
  std::vector<LoadedObject> objects;
  std::vector<Range> ranges;  // every loaded segment, by start address
  std::unordered_set<std::string> resolved_paths;
  size_t unresolved = 0;
};

Snapshot& snapshot() {
  static auto* current = new Snapshot;
  return *current;
}

void strip_deleted(std::string& path) {
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
}

std::string main_executable() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

struct Counters {
  bool counted = false;
  unsigned long long adds = 0, subs = 0;
};

int read_counters(dl_phdr_info* info, size_t size, void* data) {
  auto* counters = static_cast<Counters*>(data);
  if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
    counters->counted = true;
    counters->adds = info->dlpi_adds;
    counters->subs = info->dlpi_subs;
  }
  return 1;  // the first object carries the counters; no need to visit the others
}

// What one walk of the loader's list gathers. With an earlier list given (nothing was
// unloaded since), the objects seen before are only checked in place, in order (the loader
// keeps its list in load order, so they come first), and only the new ones are gathered;
// an object where a known one was expected stops the walk, and the list is taken afresh.
struct Collection {
  const std::vector<LoadedObject>* earlier = nullptr;  // null: every object is new
  size_t next_earlier = 0;
  std::vector<LoadedObject> objects;  // the objects not in the earlier list
  bool appended_only = true;          // every new object comes after every earlier one
};

int collect_object(dl_phdr_info* info, size_t, void* data) {
  auto* c = static_cast<Collection*>(data);
  if (c->earlier != nullptr && c->next_earlier < c->earlier->size()) {
    const LoadedObject& seen = (*c->earlier)[c->next_earlier];
    if (seen.base != info->dlpi_addr || seen.phdr != info->dlpi_phdr) {
      c->appended_only = false;
      return 1;
    }
    ++c->next_earlier;
    return 0;
  }
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  LoadedObject object;
  object.base = info->dlpi_addr;
  object.phdr = info->dlpi_phdr;
  object.name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || header.p_memsz == 0) continue;
    uintptr_t start = (info->dlpi_addr + header.p_vaddr) & ~(page - 1);
    uintptr_t end = (info->dlpi_addr + header.p_vaddr + header.p_memsz + page - 1) & ~(page - 1);
    object.segments.push_back({start, end});
  }
  c->objects.push_back(std::move(object));
  return 0;
}

bool by_start(const Range& a, const Range& b) { return a.start < b.start; }

// Adds the segments of object i to the ranges (unsorted).
void add_ranges(Snapshot& s, size_t i) {
  for (const Segment& segment : s.objects[i].segments)
    s.ranges.push_back({segment.start, segment.end, i});
}

void index_everything(Snapshot& s) {
  s.ranges.clear();
  s.resolved_paths.clear();
  s.unresolved = 0;
  for (size_t i = 0; i < s.objects.size(); ++i) {
    add_ranges(s, i);
    if (!s.objects[i].resolved) {
      ++s.unresolved;
    } else if (!s.objects[i].path.empty()) {
      s.resolved_paths.insert(s.objects[i].path);
    }
  }
  std::sort(s.ranges.begin(), s.ranges.end(), by_start);
}

// Takes the loader's list again when anything was loaded or unloaded since the last time.
// When only loads happened, the objects seen before keep their resolved paths and only
// the new ones are indexed; after an unload everything is taken afresh, since another
// file may lie where an earlier one was, even under the same name.
Snapshot& current_snapshot() {
  Snapshot& s = snapshot();
  Counters counters;
  dl_iterate_phdr(read_counters, &counters);
  bool comparable = s.taken && counters.counted && s.counted;
  if (comparable && counters.adds == s.adds && counters.subs == s.subs) return s;
  Collection c;
  if (comparable && counters.subs == s.subs) c.earlier = &s.objects;
  dl_iterate_phdr(collect_object, &c);
  if (c.earlier != nullptr && c.appended_only && c.next_earlier == s.objects.size()) {
    size_t first_fresh = s.objects.size();
    size_t ranges_before = s.ranges.size();
    for (LoadedObject& object : c.objects) s.objects.push_back(std::move(object));
    for (size_t i = first_fresh; i < s.objects.size(); ++i) add_ranges(s, i);
    s.unresolved += s.objects.size() - first_fresh;
    auto middle = s.ranges.begin() + static_cast<ptrdiff_t>(ranges_before);
    std::sort(middle, s.ranges.end(), by_start);
    std::inplace_merge(s.ranges.begin(), middle, s.ranges.end(), by_start);
  } else {
    if (c.earlier != nullptr) {
      // Not only appended (or an object vanished): every object is taken and resolved again.
      c = Collection{};
      dl_iterate_phdr(collect_object, &c);
    }
    s.objects = std::move(c.objects);
    index_everything(s);
  }
  s.taken = true;
  s.counted = counters.counted;
  s.adds = counters.adds;
  s.subs = counters.subs;
  return s;
}

// The object whose segments hold the address; -1 when none does.
ptrdiff_t object_at(const Snapshot& s, uintptr_t where) {
  auto after = std::upper_bound(s.ranges.begin(), s.ranges.end(), where,
                                [](uintptr_t w, const Range& r) { return w < r.start; });
  if (after == s.ranges.begin()) return -1;
  const Range& range = *std::prev(after);
  return where < range.end ? static_cast<ptrdiff_t>(range.object) : -1;
}

// The kernel's link for a mapping, by its exact bounds: the mapped file's absolute path.
bool mapped_file(const Segment& segment, std::string* path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/map_files/%" PRIxPTR "-%" PRIxPTR, segment.start,
                segment.end);
  char buffer[4096];
  ssize_t length = readlink(link, buffer, sizeof buffer - 1);
  if (length <= 0 || buffer[0] != '/') return false;
  path->assign(buffer, static_cast<size_t>(length));
  strip_deleted(*path);
  return true;
}

// The mapping of /proc/self/maps that contains the address, when the file can be read.
bool path_from_maps(uintptr_t where, std::string* path, bool* readable) {
  std::ifstream maps("/proc/self/maps");
  *readable = static_cast<bool>(maps);
  if (!maps) return false;
  std::string line;
  while (std::getline(maps, line)) {
    uintmax_t start = 0, end = 0;
    int consumed = 0;
    if (std::sscanf(line.c_str(), "%jx-%jx %*s %*s %*s %*s %n", &start, &end, &consumed) < 2)
      continue;
    if (where < start || where >= end) continue;
    if (consumed <= 0 || static_cast<size_t>(consumed) >= line.size() || line[consumed] != '/')
      return false;
    path->assign(line, static_cast<size_t>(consumed));
    strip_deleted(*path);
    return true;
  }
  return false;
}

bool is_virtual_object(const LoadedObject& object) {
  auto ehdr = static_cast<uintptr_t>(getauxval(AT_SYSINFO_EHDR));
  if (ehdr == 0) return false;
  return std::any_of(object.segments.begin(), object.segments.end(),
                     [ehdr](const Segment& s) { return ehdr >= s.start && ehdr < s.end; });
}

// An absolute name without "." or ".." components or doubled separators names the file
// as it was opened, whatever the current directory is now: it needs no system call.
bool usable_as_is(const std::string& name) {
  if (name.empty() || name[0] != '/') return false;
  if (name.find("//") != std::string::npos) return false;
  for (size_t at = 0; at != std::string::npos; at = name.find('/', at + 1)) {
    std::string_view part(name.c_str() + at + 1);
    part = part.substr(0, part.find('/'));
    if (part == "." || part == "..") return false;
  }
  return true;
}

// The loader's own name when it is absolute; otherwise the mapped segments' links, the
// one holding the address (when given) before the others; the memory map next; the
// loader's name made absolute last, where neither can be read.
void resolve(Snapshot& s, LoadedObject& object, uintptr_t where) {
  if (object.resolved) return;
  object.resolved = true;
  --s.unresolved;
  if (usable_as_is(object.name)) {
    object.path = object.name;
    s.resolved_paths.insert(object.path);
    return;
  }
  if (is_virtual_object(object)) return;
  std::vector<Segment> order = object.segments;
  std::stable_partition(order.begin(), order.end(), [where](const Segment& segment) {
    return where >= segment.start && where < segment.end;
  });
  bool found = std::any_of(order.begin(), order.end(), [&](const Segment& segment) {
    return mapped_file(segment, &object.path);
  });
  if (!found && !order.empty()) {
    bool readable = false;
    found = path_from_maps(order.front().start, &object.path, &readable);
    if (!found && !readable) {
      if (object.name.empty()) {
        object.path = main_executable();
      } else {
        char resolved[4096];
        object.path = realpath(object.name.c_str(), resolved) != nullptr ? resolved : object.name;
      }
      found = !object.path.empty();
    }
  }
  if (!found) object.path.clear();
  if (!object.path.empty()) s.resolved_paths.insert(object.path);
}

// The loader's counters as last taken say that nothing was unloaded since: every object of
// the snapshot is still where it was, and an address inside one of them is that object's
// (a newly loaded object cannot lie where a loaded one is). Spares a walk of the loader's
// list for each module that calls for the first time after loads.
bool nothing_unloaded_since(const Snapshot& s) {
  if (!s.taken || !s.counted) return false;
  Counters counters;
  dl_iterate_phdr(read_counters, &counters);
  return counters.counted && counters.subs == s.subs;
}

// The path of the object at index, which holds the address: the main executable's when the
// object has no file.
std::string path_of_object(Snapshot& s, ptrdiff_t index, uintptr_t where) {
  LoadedObject& object = s.objects[static_cast<size_t>(index)];
  resolve(s, object, where);
  return object.path.empty() ? main_executable() : object.path;
}

}  // namespace

std::string module_path_of(const void* address) {
  if (address == nullptr) return main_executable();
  auto where = reinterpret_cast<uintptr_t>(address);
  Snapshot& known = snapshot();
  if (nothing_unloaded_since(known)) {
    ptrdiff_t index = object_at(known, where);
    if (index >= 0) return path_of_object(known, index, where);
  }
  Snapshot& s = current_snapshot();
  ptrdiff_t index = object_at(s, where);
  return index < 0 ? main_executable() : path_of_object(s, index, where);
}

bool module_still_loaded(const std::string& path) {
  Snapshot& s = current_snapshot();
  if (s.resolved_paths.count(path) != 0) return true;
  if (s.unresolved == 0) return false;
  for (LoadedObject& object : s.objects) resolve(s, object, 0);
  return s.resolved_paths.count(path) != 0;
}

}  // namespace qb::rt

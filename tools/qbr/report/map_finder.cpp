// Matching results entries with block maps by module name, time stamp and block count.
#include "map_finder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "collector/results_format.h"
#include "program_view.h"
#include "runtime/bytes.h"

namespace qb::qbr::report {
namespace {

namespace fs = std::filesystem;
using qb::qbmap::BlockMap;

// Gives each results entry the block map of its own compilation and turns the entry's data into
// one value per block. find_modules gathers maps from the search folders and list files, then
// walks the entries, also looking beside each module's recorded file. A fitting map makes a
// covered module at once; an entry whose maps carry other time stamps waits until all entries are
// seen. Last, modules without a match are added with zero counts by their newest map, unless that
// map failed to fit an entry. Candidates and modules point into found.maps, which owns the maps.
struct Candidate {
  std::string path;
  const BlockMap* map = nullptr;
};

std::string entry_label(const ProgramFigures& p) {
  return printable(p.program_name) + " (time stamp " + printable(p.timestamp) + ")";
}

// Makes one file reached by two spellings, such as a/../m and m, a single key in seen_paths. The
// path need not exist in full, which matters for the map looked for beside a module; on an error
// the path as given is the key.
std::string canonical_key(const std::string& path) {
  std::error_code ec;
  std::string key = fs::weakly_canonical(path, ec).string();
  return ec ? path : key;
}

// The module's path without the quotes the run-time puts around a path with blanks.
std::string module_path(const std::string& file_name) {
  // The length test keeps a lone quote from counting as both ends, where size() - 2 would wrap
  // round.
  if (file_name.size() >= 2 && file_name.front() == '"' && file_name.back() == '"') {
    return file_name.substr(1, file_name.size() - 2);
  }
  return file_name;
}

// True for an empty string too, so an entry with no stamp at all is treated like one of blanks.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

// Only MODE_COUNTS yields real counts; the other modes yield 0 or 1 per item. The entry's data
// must cover item_count items in the layout of its mode.
std::vector<uint64_t> block_counts(const EntryView& entry) {
  const uint32_t items = entry.fields.item_count;
  std::vector<uint64_t> counts(items, 0);
  const uint8_t mode = counting_mode(entry.fields.mode);
  for (uint32_t i = 0; i < items; ++i) {
    // Eight items share a byte, and the mask moves right as i grows: item 10 is read from data[1]
    // with FIRST_ITEM_BIT shifted by 2.
    if (mode == collector::MODE_BIT_MAP) {
      counts[i] = (entry.data[i / 8] & (FIRST_ITEM_BIT >> (i % 8))) != 0;
    } else if (mode == collector::MODE_COUNTS) {
      counts[i] = load_be24(entry.data, size_t{i} * collector::CELL_SIZE);
    } else {  // cells and trace mode: only zero or not zero means anything
      counts[i] = load_be24(entry.data, size_t{i} * collector::CELL_SIZE) != 0;
    }
  }
  return counts;
}

// A folder or list that cannot be read sets found.error and ends the search at once; a single map
// or entry that cannot be used only adds a line to left_out.
FoundModules find_modules(const ResultsFile& results, const MapSearch& search) {
  FoundModules found;
  std::vector<Candidate> searched;  // maps under the folders and in the lists, in order
  std::set<std::string> seen_paths;
  // Hands the map to found.maps and returns a plain pointer. That pointer stays good while the
  // vector grows, because only the unique_ptrs move, not the maps.
  auto load = [&](const std::string& path) -> const BlockMap* {
    std::string error;
    auto map = qb::qbmap::read_map_file(path, &error);
    if (!map) {
      found.left_out.push_back(error);
      return nullptr;
    }
    found.maps.push_back(std::make_unique<BlockMap>(std::move(*map)));
    return found.maps.back().get();
  };
  auto add_searched = [&](const std::string& path) {
    // The path is marked as seen before it is read, so a broken map listed twice is reported once
    // and is not tried again beside its module.
    if (!seen_paths.insert(canonical_key(path)).second) return;
    if (const BlockMap* map = load(path)) searched.push_back({path, map});
  };

  for (const std::string& dir : search.map_dirs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      found.error = dir + ": not a folder (--map-dir)";
      return found;
    }
    std::vector<std::string> paths;
    // A failure to open or advance the walk sets ec instead of throwing; it ends the loop, and the
    // test after it turns it into found.error.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == qb::qbmap::MAP_EXTENSION) {
        paths.push_back(it->path().string());
      }
    }
    if (ec) {
      found.error = dir + ": " + ec.message();
      return found;
    }
    std::sort(paths.begin(), paths.end());  // the same order on every machine
    for (const std::string& path : paths) add_searched(path);
  }
  for (const std::string& list : search.maps_from) {
    std::ifstream in(list);
    if (!in) {
      found.error = list + ": cannot be read (--maps-from)";
      return found;
    }
    // Carriage returns and blanks at the end are cut, so lists with Windows line ends work too.
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      if (!fs::exists(line)) {
        found.left_out.push_back(list + ": " + line + ": no such map");
        continue;
      }
      add_searched(line);
    }
  }

  std::set<std::string> matched_modules;
  // Entries whose module has maps, but of other compilations: whether they are only left
  // out or their module also counts as never run is known once every entry is seen.
  struct Mismatch {
    std::string module;
    std::string label;
    std::string timestamp;
    std::string map_path;
    std::string map_timestamp;
  };
  std::vector<Mismatch> mismatches;
  std::map<std::string, const BlockMap*> newest_map;  // module -> newest map of it found
  auto offer = [&](const BlockMap* map) {
    // A reference into newest_map, null when the module is new, so assigning it stores the map.
    // Only a greater time stamp replaces the one held: of two equal ones the first offered stays.
    const BlockMap*& newest = newest_map[map->module];
    if (!newest || map->timestamp > newest->timestamp) newest = map;
  };
  // Searched maps are offered whether or not an entry names their module, which is how programs
  // that never ran get into the totals.
  for (const Candidate& c : searched) offer(c.map);
  std::set<const BlockMap*> untrusted;
  // Several entries of a module can fail for the same reason: that gives one note, while left_out
  // still gets a line for each entry.
  auto note = [&](const std::string& module, bool never_run, const std::string& why) {
    for (const ModuleNote& n : found.notes) {
      if (n.module == module && n.why == why) return;
    }
    found.notes.push_back({module, never_run, why});
  };
  struct Beside {
    const BlockMap* map = nullptr;
    bool broken = false;  // there, but not a map that can be read
  };
  // Keyed by map path, so entries of the same module file read the map, or report it as broken,
  // once. A path without a map is remembered as well.
  std::map<std::string, Beside> beside_cache;
  for (const EntryView& entry : results.entries) {
    const ProgramFigures p = program_figures(entry);
    if (blank(p.timestamp)) {
      found.left_out.push_back(printable(p.program_name) +
                               ": recorded without a compile time stamp, so no block map can be "
                               "matched to it; left out");
      note(printable(p.program_name), false,
           "recorded without a compile time stamp (TIMESTAMP OFF)");
      continue;
    }
    std::vector<Candidate> candidates;
    for (const Candidate& c : searched) {
      if (c.map->module == p.program_name) candidates.push_back(c);
    }
    const std::string beside = qb::qbmap::map_path_for_module(module_path(p.file_name));
    auto cached = beside_cache.find(beside);
    if (cached == beside_cache.end()) {
      Beside b;
      std::error_code ec;
      // A map the search has already seen is not loaded twice: if it could be read, it is among
      // the candidates from searched.
      if (!seen_paths.count(canonical_key(beside)) && fs::exists(beside, ec)) {
        b.map = load(beside);
        b.broken = b.map == nullptr;
      }
      cached = beside_cache.emplace(beside, b).first;
    }
    // The file was found by its path alone, so the module name inside it still has to agree.
    if (cached->second.map && cached->second.map->module == p.program_name) {
      candidates.push_back({beside, cached->second.map});
    }
    // Tells a wrong block count from a wrong compilation. For an entry of 40 items and two maps of
    // its stamp with 38 and 40 blocks, same_stamp is the first and match the second. Searched maps
    // come before the one beside the module and so win.
    const Candidate* same_stamp = nullptr;
    const Candidate* match = nullptr;
    for (const Candidate& c : candidates) {
      if (c.map->timestamp != p.timestamp) continue;
      if (!same_stamp) same_stamp = &c;
      if (c.map->item_count == p.items) {
        match = &c;
        break;
      }
    }
    if (match) {
      matched_modules.insert(p.program_name);
      // Only zero or not zero is known of an entry that does not keep counts.
      std::optional<qb::qbmap::MarkerMode> mode;
      if (counting_mode(entry.fields.mode) != collector::MODE_COUNTS) {
        mode = qb::qbmap::MarkerMode::BITS;
      }
      found.modules.push_back({match->map, block_counts(entry), true, mode});
    } else if (same_stamp) {
      const std::string why = "the block map " + same_stamp->path + " has " +
                              std::to_string(same_stamp->map->item_count) +
                              " blocks but the entry " + std::to_string(p.items) + " items";
      found.left_out.push_back(entry_label(p) + ": " + why + "; left out");
      note(printable(p.program_name), false, why);
      // A map of the same compilation that does not fit its entry is no map to count by.
      untrusted.insert(same_stamp->map);
    } else if (!candidates.empty()) {
      // Brings in the map beside the module, which is not in searched; offering the searched ones
      // again changes nothing.
      for (const Candidate& c : candidates) offer(c.map);
      mismatches.push_back({p.program_name, entry_label(p), printable(p.timestamp),
                            candidates.front().path, candidates.front().map->timestamp});
    } else {
      const std::string why =
          "no " + std::string(cached->second.broken ? "readable " : "") + "block map at " + beside +
          (search.map_dirs.empty() && search.maps_from.empty() ? ""
                                                               : " nor among the maps searched");
      found.left_out.push_back(entry_label(p) + ": " + why + "; left out");
      note(printable(p.program_name), false, why);
    }
  }
  for (const Mismatch& m : mismatches) {
    const std::string why = "the block map " + m.map_path +
                            " is of another compilation (time stamp " + m.map_timestamp + ")";
    // Decided only now, as a later entry may have matched: with a map for stamp B and entries of
    // stamps A and B, the A entry is left out but the module still counts as run.
    if (matched_modules.count(m.module)) {
      found.left_out.push_back(m.label + ": " + why + "; left out");
    } else {
      found.left_out.push_back(m.label + ": " + why +
                               "; its runs are left out and the module counts as never run");
      note(printable(m.module), true,
           "its runs are of another compilation (time stamp " + m.timestamp + ", the map's " +
               m.map_timestamp + "); counted as never run");
    }
  }

  // Compiled but not matched with any entry (never run, or run only as another
  // compilation): each module once, by its newest map.
  for (const auto& [module, map] : newest_map) {
    // An untrusted map disagreed with a recorded entry on the number of blocks. Its module is then
    // skipped here, even if an older map of it was found.
    if (matched_modules.count(module) || untrusted.count(map)) continue;
    found.modules.push_back({map, std::vector<uint64_t>(map->item_count, 0), false, std::nullopt});
  }
  return found;
}

}  // namespace qb::qbr::report

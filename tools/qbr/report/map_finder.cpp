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

struct Candidate {
  std::string path;
  const BlockMap* map = nullptr;
};

std::string entry_label(const ProgramFigures& p) {
  return printable(p.program_name) + " (time stamp " + printable(p.timestamp) + ")";
}

std::string canonical_key(const std::string& path) {
  std::error_code ec;
  std::string key = fs::weakly_canonical(path, ec).string();
  return ec ? path : key;
}

// The module's path without the quotes the run-time puts around a path with blanks.
std::string module_path(const std::string& file_name) {
  if (file_name.size() >= 2 && file_name.front() == '"' && file_name.back() == '"') {
    return file_name.substr(1, file_name.size() - 2);
  }
  return file_name;
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::vector<uint64_t> block_counts(const EntryView& entry) {
  const uint32_t items = entry.fields.item_count;
  std::vector<uint64_t> counts(items, 0);
  const uint8_t mode = counting_mode(entry.fields.mode);
  for (uint32_t i = 0; i < items; ++i) {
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

FoundModules find_modules(const ResultsFile& results, const MapSearch& search) {
  FoundModules found;
  std::vector<Candidate> searched;  // maps under the folders and in the lists, in order
  std::set<std::string> seen_paths;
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

  std::set<std::string> modules_with_entries;
  struct Beside {
    const BlockMap* map = nullptr;
    bool broken = false;  // there, but not a map that can be read
  };
  std::map<std::string, Beside> beside_cache;
  for (const EntryView& entry : results.entries) {
    const ProgramFigures p = program_figures(entry);
    modules_with_entries.insert(p.program_name);
    if (blank(p.timestamp)) {
      found.left_out.push_back(printable(p.program_name) +
                               ": recorded without a compile time stamp, so no block map can be "
                               "matched to it; left out");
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
      if (!seen_paths.count(canonical_key(beside)) && fs::exists(beside, ec)) {
        b.map = load(beside);
        b.broken = b.map == nullptr;
      }
      cached = beside_cache.emplace(beside, b).first;
    }
    if (cached->second.map && cached->second.map->module == p.program_name) {
      candidates.push_back({beside, cached->second.map});
    }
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
      // Only zero or not zero is known of an entry that does not keep counts.
      std::optional<qb::qbmap::MarkerMode> mode;
      if (counting_mode(entry.fields.mode) != collector::MODE_COUNTS) {
        mode = qb::qbmap::MarkerMode::BITS;
      }
      found.modules.push_back({match->map, block_counts(entry), true, mode});
    } else if (same_stamp) {
      found.left_out.push_back(entry_label(p) + ": the block map " + same_stamp->path + " has " +
                               std::to_string(same_stamp->map->item_count) +
                               " blocks but the entry " + std::to_string(p.items) +
                               " items; left out");
    } else if (!candidates.empty()) {
      found.left_out.push_back(entry_label(p) + ": the block map " + candidates.front().path +
                               " is of another compilation (time stamp " +
                               candidates.front().map->timestamp + "); left out");
    } else {
      found.left_out.push_back(
          entry_label(p) + ": no " + (cached->second.broken ? "readable " : "") + "block map at " +
          beside +
          (search.map_dirs.empty() && search.maps_from.empty() ? ""
                                                               : " nor among the maps searched") +
          "; left out");
    }
  }

  // Compiled but never run: every searched map whose module has no entry, each compilation
  // once.
  std::set<std::pair<std::string, std::string>> never_run;
  for (const Candidate& c : searched) {
    if (modules_with_entries.count(c.map->module)) continue;
    if (!never_run.insert({c.map->module, c.map->timestamp}).second) continue;
    found.modules.push_back(
        {c.map, std::vector<uint64_t>(c.map->item_count, 0), false, std::nullopt});
  }
  return found;
}

}  // namespace qb::qbr::report

// Block maps beside the recorded modules, read once each, for the compiled mode.
#include "compiled_mode.h"

#include "program_view.h"

namespace qb::qbr {

std::optional<qb::qbmap::MarkerMode> CompiledModes::of(const EntryView& entry) {
  const ProgramFigures p = program_figures(entry);
  std::string module = p.file_name;
  // The run-time quotes a path that holds blanks.
  if (module.size() >= 2 && module.front() == '"' && module.back() == '"') {
    module = module.substr(1, module.size() - 2);
  }
  if (module.empty()) return std::nullopt;
  Known& known = maps_[qb::qbmap::map_path_for_module(module)];
  if (!known.read) {
    known.read = true;
    known.map = qb::qbmap::read_map_file(qb::qbmap::map_path_for_module(module), nullptr);
  }
  if (!known.map || known.map->module != p.program_name || known.map->timestamp != p.timestamp ||
      known.map->item_count != p.items) {
    return std::nullopt;
  }
  return known.map->mode;
}

std::string mode_label(const EntryView& entry, CompiledModes& modes) {
  if (counting_mode(entry.fields.mode) == collector::MODE_COUNTS) {
    if (auto mode = modes.of(entry); mode && *mode == qb::qbmap::MarkerMode::HITS) return "hits";
  }
  return std::string(mode_name(entry.fields.mode));
}

}  // namespace qb::qbr

// Per-context coverage over the merged report's maps, reduced to marks on lines and arms.
#include "contexts.h"

#include <filesystem>
#include <map>
#include <ostream>

#include "input_set.h"
#include "program_view.h"

namespace qb::qbr::report {

// Two files of the same name in different folders get the same label; the marks stay apart because
// they hold the context's index, not its label.
std::string context_label(const std::string& file) {
  return std::filesystem::path(file).filename().string();
}

std::string mark_contexts(const std::vector<ContextInput>& inputs, const FoundModules& found,
                          const ContextSettings& settings, std::ostream& err, Coverage* coverage) {
  // Old labels and marks are cleared first, so marking the same coverage again does not double
  // them.
  coverage->contexts.clear();
  // The pointers lead into coverage->files, so that vector must not grow or be reordered while
  // marking.
  std::map<std::string, FileCoverage*> by_path;
  for (FileCoverage& file : coverage->files) {
    by_path[file.path] = &file;
    file.line_contexts.clear();
    for (BranchCoverage& branch : file.branches) {
      // One empty list per arm makes the indexing by arm in the marking loop valid.
      branch.arm_contexts.assign(branch.arms.size(), {});
    }
  }
  for (uint32_t index = 0; index < inputs.size(); ++index) {
    const ContextInput& input = inputs[index];
    // Each label is added at the position its index names, before the file is read; on a failure
    // the marks of earlier contexts remain.
    coverage->contexts.push_back(input.label);
    std::vector<ResultsFile> read;
    InputOptions options{{input.file}, settings.strict, false, settings.latest};
    if (std::string problem = gather_inputs(options, err, &read); !problem.empty()) {
      return problem;
    }
    // The merged report's modules, with this context's counts (zero where it has none).
    std::vector<ModuleCoverage> modules = found.modules;
    // Modules this context never ran stay in the list with zero counts, so that build_coverage
    // yields the same branches in the same order as for the merged report.
    for (ModuleCoverage& m : modules) {
      m.counts.assign(m.map->item_count, 0);
      m.ran = false;
    }
    for (const EntryView& entry : read.front().entries) {
      const ProgramFigures p = program_figures(entry);
      // An entry that matches no module adds no marks.
      for (ModuleCoverage& m : modules) {
        if (m.map->module == p.program_name && m.map->timestamp == p.timestamp &&
            m.map->item_count == p.items) {
          m.counts = block_counts(entry);
          m.ran = true;
          break;
        }
      }
    }
    const Coverage own = build_coverage(modules, settings.mapper, settings.filter, settings.check);
    for (const FileCoverage& file : own.files) {
      auto it = by_path.find(file.path);
      if (it == by_path.end()) continue;
      FileCoverage& merged = *it->second;
      for (const auto& [line, count] : file.lines) {
        // Contexts are taken in order, so the list is ascending without duplicates: a line run by
        // the first and third files gets 0 and 2.
        if (count != 0) merged.line_contexts[line].push_back(index);
      }
      // Branches and arms are paired by position, and the bounds keep the indexing valid should
      // the two shapes differ.
      for (size_t b = 0; b < file.branches.size() && b < merged.branches.size(); ++b) {
        const BranchCoverage& branch = file.branches[b];
        for (size_t a = 0; a < branch.arms.size() && a < merged.branches[b].arms.size(); ++a) {
          if (branch.arms[a].count != 0) merged.branches[b].arm_contexts[a].push_back(index);
        }
      }
    }
  }
  return {};
}

}  // namespace qb::qbr::report

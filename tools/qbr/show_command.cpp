// qbr show: each program's figures and the items that never ran.
#include <algorithm>
#include <ostream>

#include "commands.h"
#include "compiled_mode.h"
#include "input_set.h"
#include "program_view.h"
#include "ranges.h"
#include "results_input.h"

namespace qb::qbr {
namespace {

// Prints a block of labelled lines for each selected program entry. run_show gathers the input
// files and looks up every requested name before it prints an entry, so an unknown name is
// reported on err and sets the exit status while the matching programs are still shown. One
// CompiledModes object serves all entries of the run, and field keeps the values in one column.
constexpr size_t LABEL_WIDTH = 16;

void field(std::ostream& out, std::string_view label, const std::string& value) {
  // Pads to 18 columns, but resize would also cut a longer text. The longest label here, "never
  // executed", takes 2 + 14 + 1 = 17 and leaves one space before the value.
  std::string text = "  " + std::string(label) + ":";
  text.resize(LABEL_WIDTH + 2, ' ');
  out << text << value << "\n";
}

std::string timestamp_text(const std::string& stamp) {
  // An empty stamp counts as blank too.
  if (stamp.find_first_not_of(' ') == std::string::npos) return "none";
  return printable(stamp);
}

void show_entry(const EntryView& entry, bool counts, CompiledModes& modes, std::ostream& out) {
  ProgramFigures p = program_figures(entry);
  out << printable(p.program_name) << "\n";
  field(out, "file name", printable(p.file_name));
  // A hits-mode module registers as counts (mode 2); its block map tells them apart.
  const std::string label = mode_label(entry, modes);
  field(out, "mode",
        label == mode_name(p.mode)
            ? std::to_string(p.mode) + " (" + label + ")"
            : label + " (compiled so, its block map says; results-file mode " +
                  std::to_string(p.mode) + ", " + std::string(mode_name(p.mode)) + ")");
  field(out, "items", std::to_string(p.items));
  field(out, "executed", std::to_string(p.executed));
  field(out, "calls", std::to_string(p.calls));
  field(out, "time stamp", timestamp_text(p.timestamp));
  std::vector<uint32_t> missing = never_executed(entry);
  field(out, "never executed", missing.empty() ? "none" : compact_ranges(missing));
  // In other modes a request for counts is passed over without a message.
  if (counts && counting_mode(p.mode) == collector::MODE_COUNTS) {
    std::string list;
    for (auto [item, count] : executed_counts(entry)) {
      if (!list.empty()) list += ", ";
      list += std::to_string(item) + "=" + std::to_string(count);
    }
    field(out, "counts", list.empty() ? "none" : list);
  }
}

// Either name must match exactly, case included. The stored program name is tried first, so the
// figures are worked out only when it differs.
bool selected(const EntryView& entry, const std::string& wanted) {
  return entry.fields.program_name() == wanted || program_figures(entry).file_name == wanted;
}

}  // namespace

int run_show(const ShowOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ResultsFile> files;
  if (std::string problem = gather_inputs(options.input, err, &files); !problem.empty()) {
    err << "qbr: " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  int status = EXIT_SUCCESS_STATUS;
  for (const std::string& wanted : options.programs) {
    // A name found in one file is enough; it need not be in each of them.
    if (std::none_of(files.begin(), files.end(), [&](const ResultsFile& file) {
          return std::any_of(file.entries.begin(), file.entries.end(),
                             [&](const EntryView& e) { return selected(e, wanted); });
        })) {
      if (files.size() == 1) {
        err << "qbr: " << files[0].path << ": no program " << wanted << "\n";
      } else {
        err << "qbr: no program " << wanted << " in any of the " << files.size() << " files\n";
      }
      status = EXIT_BAD_INPUT;
    }
  }
  bool first = true;
  CompiledModes modes;
  for (const ResultsFile& file : files) {
    if (files.size() > 1) {
      if (!first) out << "\n";
      out << "== " << file.path << "\n";
      // The first entry follows its heading without a blank line. If no entry of this file is
      // selected, the flag stays true and the next heading follows directly as well.
      first = true;
    }
    for (const EntryView& entry : file.entries) {
      // An empty list selects everything. An entry matched by several of the names is still shown
      // once.
      if (!options.programs.empty() &&
          std::none_of(options.programs.begin(), options.programs.end(),
                       [&](const std::string& w) { return selected(entry, w); })) {
        continue;
      }
      if (!first) out << "\n";
      first = false;
      show_entry(entry, options.counts, modes, out);
    }
  }
  return status;
}

}  // namespace qb::qbr
